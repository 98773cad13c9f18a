/*
 * Picks a stream's Content-Type from a fixed table of video and audio extensions, looked up with
 * the extension FileExtensionOf gives for the name.
 */
#include "engine/bittorrent/StreamContentType.h"

#include <QHash>

#include "engine/search/RowConstraints.h"

QByteArray StreamContentType(const QString& fileName) {
    // Built once, on the first call. Keys are lower case without a dot, and several extensions
    // share one type ("avi", "divx", "xvid").
    static const QHash<QString, QByteArray> table = {
        {QStringLiteral("3g2"), "video/3gpp2"},
        {QStringLiteral("3gp"), "video/3gpp"},
        {QStringLiteral("asf"), "video/x-ms-asf"},
        {QStringLiteral("avi"), "video/x-msvideo"},
        {QStringLiteral("divx"), "video/x-msvideo"},
        {QStringLiteral("f4v"), "video/mp4"},
        {QStringLiteral("flv"), "video/x-flv"},
        {QStringLiteral("m2ts"), "video/mp2t"},
        {QStringLiteral("m2v"), "video/mpeg"},
        {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("mkv"), "video/x-matroska"},
        {QStringLiteral("mov"), "video/quicktime"},
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("mpe"), "video/mpeg"},
        {QStringLiteral("mpeg"), "video/mpeg"},
        {QStringLiteral("mpg"), "video/mpeg"},
        {QStringLiteral("mts"), "video/mp2t"},
        {QStringLiteral("ogm"), "video/ogg"},
        {QStringLiteral("ogv"), "video/ogg"},
        {QStringLiteral("qt"), "video/quicktime"},
        {QStringLiteral("rm"), "application/vnd.rn-realmedia"},
        {QStringLiteral("rmvb"), "application/vnd.rn-realmedia-vbr"},
        {QStringLiteral("ts"), "video/mp2t"},
        {QStringLiteral("vob"), "video/mpeg"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("wmv"), "video/x-ms-wmv"},
        {QStringLiteral("xvid"), "video/x-msvideo"},
        {QStringLiteral("aac"), "audio/aac"},
        {QStringLiteral("ac3"), "audio/ac3"},
        {QStringLiteral("flac"), "audio/flac"},
        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("m4b"), "audio/mp4"},
        {QStringLiteral("mka"), "audio/x-matroska"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("oga"), "audio/ogg"},
        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("opus"), "audio/ogg"},
        {QStringLiteral("wav"), "audio/wav"},
        {QStringLiteral("wma"), "audio/x-ms-wma"},
    };
    // A name with no extension, or one not in the table, gets application/octet-stream.
    return table.value(FileExtensionOf(fileName), "application/octet-stream");
}
