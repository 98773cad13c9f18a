#include "engine/search/RowConstraints.h"

#include <QHash>

namespace {

const QHash<QString, ExtensionGroup>& ExtensionTable() {
    static const QHash<QString, ExtensionGroup> table = [] {
        const std::pair<ExtensionGroup, const char*> groups[] = {
            {ExtensionGroup::Video,
             "3g2 3gp asf avi divx f4v flv m2ts m2v m4v mkv mov mp4 mpe mpeg mpg mts ogm ogv qt "
             "rm rmvb ts vob webm wmv xvid"},
            {ExtensionGroup::Audio,
             "aac ac3 aif aifc aiff amr ape au dts flac m4a m4b mid midi mka mp1 mp2 mp3 mpa mpc "
             "oga ogg opus ra wav wma wv"},
            {ExtensionGroup::Image,
             "bmp gif heic ico jpe jpeg jpg pcx png psd svg tga tif tiff webp xcf"},
            {ExtensionGroup::Document,
             "azw azw3 chm djvu doc docx epub htm html mobi odp ods odt pdf pps ppt pptx ps rtf "
             "txt xls xlsx"},
            {ExtensionGroup::Program,
             "apk appimage bat cmd com deb dmg exe jar msi pkg rpm run sh"},
            {ExtensionGroup::Archive,
             "7z ace arj bz2 cab gz lha lz lzh lzma rar tar tbz tbz2 tgz txz xz z zip zst"},
            {ExtensionGroup::CdImage, "bin ccd cdi cue img iso isz mdf mds nrg toast"},
        };
        QHash<QString, ExtensionGroup> byExtension;
        for (const auto& [group, list] : groups)
            for (const QString& extension :
                 QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                byExtension.insert(extension, group);
        return byExtension;
    }();
    return table;
}

bool TypeTakes(FileType type, ExtensionGroup group) {
    switch (type) {
        case FileType::Any:
            return true;
        case FileType::Video:
            return group == ExtensionGroup::Video;
        case FileType::Audio:
            return group == ExtensionGroup::Audio;
        case FileType::Image:
            return group == ExtensionGroup::Image;
        case FileType::Document:
            return group == ExtensionGroup::Document;
        case FileType::Program:
            return group == ExtensionGroup::Program || group == ExtensionGroup::CdImage;
        case FileType::Archive:
            return group == ExtensionGroup::Archive;
    }
    return false;
}

bool HasSizeLimit(const SearchConstraints& constraints) {
    return constraints.minSize.has_value() || constraints.maxSize.has_value();
}

}  // namespace

QString FileExtensionOf(const QString& name) {
    const QString trimmed = name.trimmed();
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot + 1 >= trimmed.size()) return {};
    const QString extension = trimmed.mid(dot + 1);
    if (extension.contains(QLatin1Char(' ')) || extension.contains(QLatin1Char('/'))) return {};
    return extension.toLower();
}

ExtensionGroup ExtensionGroupOf(const QString& name) {
    return ExtensionTable().value(FileExtensionOf(name), ExtensionGroup::Unknown);
}

bool RowMeetsConstraints(const SearchResult& row, const SearchConstraints& constraints) {
    if (constraints.isEmpty()) return true;
    if (constraints.fileType != FileType::Any) {
        const ExtensionGroup group = ExtensionGroupOf(row.name);
        if (group != ExtensionGroup::Unknown && !TypeTakes(constraints.fileType, group))
            return false;
    }
    if (HasSizeLimit(constraints)) {
        if (const std::optional<std::uint64_t> bytes = ResultBytes(row)) {
            if (constraints.minSize && *bytes < *constraints.minSize) return false;
            if (constraints.maxSize && *bytes > *constraints.maxSize) return false;
        }
    }
    if (!constraints.extension.isEmpty() &&
        FileExtensionOf(row.name) != constraints.extension.toLower())
        return false;
    if (constraints.minSources && row.sources && *row.sources < *constraints.minSources)
        return false;
    return true;
}

UncheckedLimits UncheckedLimitsOf(const SearchResult& row, const SearchConstraints& constraints) {
    UncheckedLimits unchecked;
    unchecked.type = constraints.fileType != FileType::Any &&
                     ExtensionGroupOf(row.name) == ExtensionGroup::Unknown;
    unchecked.size = HasSizeLimit(constraints) && !ResultBytes(row);
    unchecked.sources = constraints.minSources.has_value() && !row.sources;
    return unchecked;
}
