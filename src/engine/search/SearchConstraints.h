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
