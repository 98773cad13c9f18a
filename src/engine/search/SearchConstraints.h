#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Limits a search puts on the files it asks for, beside its words. Servers and Kad nodes apply
// them before they cut their answers, so a narrow search gets the relevant files.
enum class FileType { Any, Video, Audio, Image, Document, Program, Archive };

struct SearchConstraints {
    FileType fileType = FileType::Any;
    std::optional<quint64> minSize;     // bytes, at least
    std::optional<quint64> maxSize;     // bytes, at most
    QString extension;                  // without the dot; empty: any
    std::optional<quint32> minSources;  // at least

    bool isEmpty() const {
        return fileType == FileType::Any && !minSize && !maxSize && extension.isEmpty() &&
               !minSources;
    }
    bool operator==(const SearchConstraints&) const = default;
};

// A size as people write it: bytes ("123456"), or a number with K, M, G or T (binary
// multiples; "700M", "4G", "1.5g", "700MB", "700MiB"). Nothing for anything else or a size
// beyond 64 bits.
std::optional<quint64> ParseSize(const QString& text);

// A file type by its window label (视频, 音频, 图片, 文档, 程序, 压缩包) or English name (video,
// audio, image, doc or document, program, archive; any case). Nothing for anything else.
std::optional<FileType> ParseFileType(const QString& text);
