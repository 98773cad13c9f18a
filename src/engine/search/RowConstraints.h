#pragma once

#include <QString>

#include "engine/results/SearchResult.h"
#include "engine/search/SearchConstraints.h"

// What a file name's extension says it is. The table (RowConstraints.cpp, case-insensitive):
//
//   group     extensions
//   Video     3g2 3gp asf avi divx f4v flv m2ts m2v m4v mkv mov mp4 mpe mpeg mpg mts ogm ogv
//             qt rm rmvb ts vob webm wmv xvid
//   Audio     aac ac3 aif aifc aiff amr ape au dts flac m4a m4b mid midi mka mp1 mp2 mp3
//             mpa mpc oga ogg opus ra wav wma wv
//   Image     bmp gif heic ico jpe jpeg jpg pcx png psd svg tga tif tiff webp xcf
//   Document  azw azw3 chm djvu doc docx epub htm html mobi odp ods odt pdf pps ppt pptx
//             ps rtf txt xls xlsx
//   Program   apk appimage bat cmd com deb dmg exe jar msi pkg rpm run sh
//   Archive   7z ace arj bz2 cab gz lha lz lzh lzma rar tar tbz tbz2 tgz txz xz z zip zst
//   CdImage   bin ccd cdi cue img iso isz mdf mds nrg toast
//
// A name whose extension is in none of them (a torrent's release name such as
// "Film.2026.1080p.x264-GROUP", a folder) has an unknown type.
enum class ExtensionGroup { Unknown, Video, Audio, Image, Document, Program, Archive, CdImage };

// The extension of a file name: what follows its last dot, in lower case; empty when the name
// has no dot, ends with one, or its last part holds a space.
QString FileExtensionOf(const QString& name);
ExtensionGroup ExtensionGroupOf(const QString& name);

// Whether a row meets the limits, checked on every row of every engine as it arrives (servers
// and Kad nodes have applied them already; other engines cannot send them):
//
//   limit        a row passes when
//   file type    its name's group is the type's: 程序 takes programs and CD images (servers
//                index both, and archives, as "Pro"), 压缩包 archives only, the others their
//                own group. A name of unknown type passes.
//   min/max size its bytes (exact, or read from the site's size text such as "1.2 GB") are
//                within the limits. A row whose size is unknown passes.
//   extension    its name ends in that extension (any case).
//   min sources  its source count (eD2k sources, a torrent's seeders) is at least that. A
//                row with no source count passes.
bool RowMeetsConstraints(const SearchResult& row, const SearchConstraints& constraints);

// The limits a row passed only because it does not tell the value they judge: the list says
// so beside the row.
struct UncheckedLimits {
    bool type = false;     // a type limit, and the name's type is unknown
    bool size = false;     // a size limit, and the row's size is unknown
    bool sources = false;  // a minimum of sources, and the row has no source count

    bool any() const { return type || size || sources; }
    bool operator==(const UncheckedLimits&) const = default;
};
UncheckedLimits UncheckedLimitsOf(const SearchResult& row, const SearchConstraints& constraints);
