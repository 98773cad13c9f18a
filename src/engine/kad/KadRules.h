#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/kad/KadId.h"
#include "engine/kad/KadPackets.h"
#include "engine/results/SearchResult.h"
#include "engine/search/SearchConstraints.h"

// How a Kad client turns a query into a keyword lookup, which contacts it believes, and how it
// reads a search result into a row.
namespace kad {

// The words of a query: split at spaces and punctuation, lower-cased by Unicode's rules (not
// the locale's), without repeats. Words of fewer than 3 UTF-8 bytes are left out: nodes index
// no such words.
QStringList KeywordWords(const QString& query);

struct KeywordLookup {
    QString word;                    // the target word; empty when the query has none
    KadId target;                    // MD4 of its UTF-8 bytes
    QStringList others;              // the rest, in the query's order
    std::vector<std::uint8_t> tree;  // their AND as the eD2k search tree; empty for none
};

// For a plain keyword the target is the longest word (in UTF-8 bytes; the first of equals):
// the rarest word makes the best target, as a plain AND of words allows any; the other words
// and the constraints make the tree. For an expression (operators, phrases, groups) it is the
// first word not under a NOT, and the whole expression with the constraints makes the tree.
KeywordLookup MakeKeywordLookup(const QString& query, const SearchConstraints& constraints = {});

// A name as Kad nodes send it, repaired when it was encoded twice (its UTF-8 bytes read as
// Latin-1 and encoded again): when every character is Latin-1 and those bytes are valid UTF-8
// that is not plain ASCII, the UTF-8 reading.
QString RepairDoubleEncoding(const QString& name);

enum class AddressClass { Public, Loopback, Private, Reserved };
AddressClass ClassOfAddress(std::uint32_t ip);

// Which contacts a client takes from the network: public addresses only, unless the bootstrap
// contacts themselves are on loopback, private or reserved addresses (a test or LAN network):
// then those classes too. Never address 0, port 0 or a Kad version of 1 or older.
class ContactFilter {
public:
    ContactFilter() = default;
    explicit ContactFilter(const std::vector<Contact>& bootstrap);
    bool accepts(const Contact& contact) const;

private:
    bool m_loopback = false;
    bool m_private = false;
    bool m_reserved = false;
};

// A search result as a row, exactly as an eD2k server's row: name (tag 0x01), size (0x02),
// sources (0x15; 0 when missing or above 65,500), complete sources (0x30), and the hash as the
// ed2k link. Nothing without a name or a size.
std::optional<SearchResult> RowOfEntry(const SearchEntry& entry, const QString& engine);

}  // namespace kad
