#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "engine/search/SearchConstraints.h"

// The eD2k search tree, in prefix order, as servers and Kad nodes read it: 00 00 AND, 00 01 OR,
// 00 02 NOT (a NOT b: a without b), each followed by its two operands; 01, a 16-bit length and
// the UTF-8 bytes for a word; 02, a string, then the tag as a 16-bit length and its name, for a
// string constraint (type, extension); 03 and a u32, or 08 and a u64, then the comparison
// (1 greater, 2 less) and the tag, for a numeric constraint (size, sources).
namespace ed2k {

// The AND of words: one word alone, or n-1 ANDs followed by the n words. Nothing for no words.
std::vector<std::uint8_t> AndOfWords(const QStringList& words);

// A keyword box's text read as an expression. AND, OR and NOT are operators in capitals, each
// between two operands (a word, a "phrase", a group); quotes pair up and parentheses match; an
// empty phrase or group is left out. Words side by side, with no operator, make one term
// (servers AND a term's words), as a plain keyword does. A text with no operator and no phrase
// is a plain keyword: its parentheses are characters too. A phrase goes as one term, its words
// without the quotes, as peers expect it.
// A text servers could not read has a fault: an operator without an operand on each side, an
// odd quote, an unmatched parenthesis or groups nested too deep, more than kMaxTerms terms, no
// word at all. Servers fall silent on such a request, so it is refused before it is sent; the
// text still reads (an operator out of place, an odd last quote, an unmatched parenthesis as
// characters of words), and never fails to.
class SearchExpression {
public:
    // The most terms (words side by side, phrases) an expression sends.
    static constexpr int kMaxTerms = 100;

    static SearchExpression parse(const QString& text);

    // Why servers and Kad nodes could not read the text, for the user; empty when they can.
    const QString& fault() const { return m_fault; }

    // No operator and no phrase: the text is a plain keyword.
    bool isPlain() const { return m_plain; }
    // No term at all.
    bool isEmpty() const { return m_tree.empty(); }
    // The tree of the terms alone; empty for none.
    const std::vector<std::uint8_t>& tree() const { return m_tree; }
    // The words of the terms in the text's order, phrases split at spaces, operators left out;
    // a plain keyword's words split at spaces.
    const QStringList& words() const { return m_words; }
    // The same without the words a NOT leaves out (what a result may hold, not must not).
    const QStringList& wantedWords() const { return m_wanted; }

private:
    bool m_plain = true;
    QString m_fault;
    std::vector<std::uint8_t> m_tree;
    QStringList m_words;
    QStringList m_wanted;
};

// The wire name of a file type: "Video", "Audio", "Image", "Doc", "Pro"; archives go as "Pro"
// too, as servers index them. Empty for any.
QString FileTypeName(FileType type);

// The tree of the constraints alone, ANDed in a chain (type, minimum size, maximum size,
// minimum sources, extension); empty for none.
std::vector<std::uint8_t> ConstraintsTree(const SearchConstraints& constraints);

// expression AND constraints, either of which may be empty.
std::vector<std::uint8_t> AndTrees(const std::vector<std::uint8_t>& expression,
                                   const std::vector<std::uint8_t>& constraints);

// The search request a server gets: a plain keyword with no constraint is sent exactly as it
// always was (one word: the keyword as typed, cut to 199 bytes); anything else as the tree of
// the expression ANDed with the constraints.
std::vector<std::uint8_t> SearchRequestFor(const QString& keyword,
                                           const SearchConstraints& constraints);

}  // namespace ed2k
