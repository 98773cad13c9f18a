#include "SearchTreeMatch.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace devnet {

namespace {

constexpr int kMaxDepth = 64;

std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return {};
    return QString::fromStdString(name.substr(dot + 1)).toLower().toStdString();
}

class TreeReader {
public:
    TreeReader(const std::vector<std::uint8_t>& tree, const TreeFile& file,
               const std::function<bool(const std::string&)>& indexed)
        : m_tree(tree), m_file(file), m_indexed(indexed) {}

    // The match, or nothing when the tree cannot be read.
    std::optional<bool> read(int depth = 0) {
        if (depth > kMaxDepth || m_at >= m_tree.size()) return std::nullopt;
        const std::uint8_t kind = m_tree[m_at++];
        switch (kind) {
            case 0x00: {
                if (m_at >= m_tree.size()) return std::nullopt;
                const std::uint8_t op = m_tree[m_at++];
                const std::optional<bool> left = read(depth + 1);
                const std::optional<bool> right = read(depth + 1);
                if (!left || !right || op > 2) return std::nullopt;
                if (op == 0) return *left && *right;
                if (op == 1) return *left || *right;
                return *left && !*right;
            }
            case 0x01: {
                const auto word = string();
                if (!word) return std::nullopt;
                return wordMatches(*word);
            }
            case 0x02: {
                const auto value = string();
                const auto tag = string();
                if (!value || !tag) return std::nullopt;
                const std::string wanted = QString::fromStdString(*value).toLower().toStdString();
                if (*tag == "\x03")
                    return QString::fromStdString(m_file.type).toLower().toStdString() == wanted;
                if (*tag == "\x04") return ExtensionOf(m_file.name) == wanted;
                return false;
            }
            case 0x03:
            case 0x08: {
                const std::size_t width = kind == 0x03 ? 4 : 8;
                if (m_tree.size() - m_at < width + 1) return std::nullopt;
                std::uint64_t value = 0;
                for (std::size_t i = 0; i < width; ++i)
                    value |= std::uint64_t{m_tree[m_at + i]} << (8 * i);
                m_at += width;
                const std::uint8_t op = m_tree[m_at++];
                const auto tag = string();
                if (!tag) return std::nullopt;
                std::uint64_t have = 0;
                if (*tag == "\x02")
                    have = m_file.size;
                else if (*tag == "\x15")
                    have = m_file.sources;
                else
                    return false;
                switch (op) {
                    case 0:
                        return have == value;
                    case 1:
                        return have > value;
                    case 2:
                        return have < value;
                    case 3:
                        return have >= value;
                    case 4:
                        return have <= value;
                    case 5:
                        return have != value;
                    default:
                        return std::nullopt;
                }
            }
            default:
                return std::nullopt;
        }
    }

private:
    std::optional<std::string> string() {
        if (m_tree.size() - m_at < 2) return std::nullopt;
        const std::size_t length = m_tree[m_at] | std::size_t{m_tree[m_at + 1]} << 8;
        m_at += 2;
        if (m_tree.size() - m_at < length) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(m_tree.data() + m_at), length);
        m_at += length;
        return text;
    }

    bool wordMatches(const std::string& word) const {
        if (m_indexed && m_indexed(word)) return true;
        const QString name = QString::fromStdString(m_file.name);
        const QStringList parts =
            QString::fromStdString(word).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& part : parts)
            if (!name.contains(part, Qt::CaseInsensitive)) return false;
        return !parts.isEmpty();
    }

    const std::vector<std::uint8_t>& m_tree;
    const TreeFile& m_file;
    const std::function<bool(const std::string&)>& m_indexed;
    std::size_t m_at = 0;
};

}  // namespace

std::string Ed2kTypeOf(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"Video", " avi mkv mp4 rmvb rm mpg mpeg mov wmv flv webm ts m4v vob ogm "},
        {"Audio", " mp3 flac ogg wav wma aac m4a ape opus "},
        {"Image", " jpg jpeg png gif bmp webp tif tiff "},
        {"Doc", " pdf epub doc docx txt chm mobi djvu "},
        {"Pro", " exe msi deb rpm apk dmg zip rar 7z tar gz bz2 xz iso bin cue nrg img mdf "},
    };
    const std::string extension = ExtensionOf(name);
    if (extension.empty()) return {};
    for (const auto& [type, list] : kTypes)
        if (std::string(list).find(" " + extension + " ") != std::string::npos) return type;
    return {};
}

bool MatchesSearchTree(const std::vector<std::uint8_t>& tree, const TreeFile& file,
                       const std::function<bool(const std::string& word)>& indexed) {
    if (tree.empty()) return true;
    TreeReader reader(tree, file, indexed);
    return reader.read().value_or(true);
}

}  // namespace devnet
