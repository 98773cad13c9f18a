#include "engine/ed2k/SearchExpression.h"

#include <limits>
#include <memory>

#include "engine/ed2k/Ed2kPackets.h"

namespace ed2k {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kAnd = 0x00;
constexpr std::uint8_t kOr = 0x01;
constexpr std::uint8_t kNot = 0x02;
constexpr std::uint8_t kTagSize = 0x02;
constexpr std::uint8_t kTagType = 0x03;
constexpr std::uint8_t kTagFormat = 0x04;
constexpr std::uint8_t kTagSources = 0x15;
constexpr std::uint8_t kGreater = 1;
constexpr std::uint8_t kLess = 2;
constexpr std::size_t kMaxTokens = 256;
constexpr int kMaxDepth = 32;

void AppendU16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A 16-bit length and the UTF-8 bytes, cut at the last whole character that fits.
void AppendString(Bytes& out, const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > 0xFFFF) {
        qsizetype cutAt = 0xFFFF;
        while (cutAt > 0 && (static_cast<unsigned char>(utf8[cutAt]) & 0xC0) == 0x80) --cutAt;
        utf8.truncate(cutAt);
    }
    AppendU16(out, static_cast<std::size_t>(utf8.size()));
    out.insert(out.end(), utf8.begin(), utf8.end());
}

void AppendWord(Bytes& out, const QString& word) {
    out.push_back(0x01);
    AppendString(out, word);
}

void AppendOperator(Bytes& out, std::uint8_t op) {
    out.push_back(0x00);
    out.push_back(op);
}

void AppendTag(Bytes& out, std::uint8_t tag) {
    AppendU16(out, 1);
    out.push_back(tag);
}

Bytes StringConstraint(const QString& value, std::uint8_t tag) {
    Bytes out{0x02};
    AppendString(out, value);
    AppendTag(out, tag);
    return out;
}

// A value above 32 bits goes as a u64, anything else as a u32 (what every server reads).
Bytes NumericConstraint(quint64 value, std::uint8_t op, std::uint8_t tag) {
    Bytes out;
    const bool wide = value > std::numeric_limits<std::uint32_t>::max();
    out.push_back(wide ? 0x08 : 0x03);
    for (int i = 0; i < (wide ? 8 : 4); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    out.push_back(op);
    AppendTag(out, tag);
    return out;
}

// The whole chain: n-1 ANDs interleaved as AND a AND b c, so each AND has a term on its left.
Bytes Chain(const std::vector<Bytes>& parts) {
    Bytes out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 < parts.size()) AppendOperator(out, kAnd);
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

enum class TokenKind { Word, Phrase, Open, Close, Operator };

struct Token {
    TokenKind kind;
    QString text;
};

bool IsOperatorWord(const QString& word) {
    return word == QLatin1String("AND") || word == QLatin1String("OR") ||
           word == QLatin1String("NOT");
}

bool Separates(QChar c) {
    return c.isSpace() || c.unicode() == 0;
}

bool IsOperand(const Token& token) {
    return token.kind == TokenKind::Word || token.kind == TokenKind::Phrase;
}

// The tokens without their empty groups, "()" and "(())", which say nothing.
std::vector<Token> WithoutEmptyGroups(std::vector<Token> tokens) {
    std::vector<Token> kept;
    kept.reserve(tokens.size());
    for (Token& token : tokens) {
        if (token.kind == TokenKind::Close && !kept.empty() && kept.back().kind == TokenKind::Open)
            kept.pop_back();
        else
            kept.push_back(std::move(token));
    }
    return kept;
}

// Why a server could not read tokens (an odd quote read as a character when oddQuote); empty
// when it can. Each check is one pass, so that no text takes long to judge.
QString FaultOf(const std::vector<Token>& raw, bool oddQuote) {
    if (oddQuote) return QStringLiteral("an odd quote: a \" without its closing quote");
    int depth = 0;
    for (const Token& token : raw) {
        if (token.kind == TokenKind::Open && ++depth > kMaxDepth)
            return QStringLiteral("parentheses nested more than %1 deep").arg(kMaxDepth);
        if (token.kind == TokenKind::Close && --depth < 0)
            return QStringLiteral("a ) without its (");
    }
    if (depth > 0) return QStringLiteral("a ( without its )");
    const std::vector<Token> tokens = WithoutEmptyGroups(raw);
    bool plain = true;
    int terms = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind == TokenKind::Phrase) plain = false;
        // Words side by side are one term; a phrase is one.
        if (IsOperand(token) &&
            (token.kind == TokenKind::Phrase || i == 0 || tokens[i - 1].kind != TokenKind::Word))
            ++terms;
        if (token.kind != TokenKind::Operator) continue;
        plain = false;
        const bool before =
            i > 0 && (IsOperand(tokens[i - 1]) || tokens[i - 1].kind == TokenKind::Close);
        const bool after = i + 1 < tokens.size() &&
                           (IsOperand(tokens[i + 1]) || tokens[i + 1].kind == TokenKind::Open);
        if (!before && !after)
            return QStringLiteral("%1 without a term on either side").arg(token.text);
        if (!before) return QStringLiteral("%1 without a term before it").arg(token.text);
        if (!after) return QStringLiteral("%1 without a term after it").arg(token.text);
    }
    if (terms == 0) return QStringLiteral("no word to search for");
    if (!plain && terms > SearchExpression::kMaxTerms)
        return QStringLiteral("%1 terms: servers take at most %2")
            .arg(terms)
            .arg(SearchExpression::kMaxTerms);
    return {};
}

// The text's tokens, and in fault why a server could not read them (empty when it can). A text
// with a fault still reads: operators that are not between two operands, an odd last quote and
// unmatched parentheses become characters of words.
std::vector<Token> Tokenize(const QString& text, QString& fault) {
    // Quotes pair up from the left; an odd last one is a character like any other.
    qsizetype quotes = text.count(QLatin1Char('"'));
    const bool oddQuote = quotes % 2 == 1;
    qsizetype lastPairedQuote = -1;
    if (quotes % 2 == 1) --quotes;
    for (qsizetype i = 0, seen = 0; i < text.size() && seen < quotes; ++i)
        if (text[i] == QLatin1Char('"') && ++seen == quotes) lastPairedQuote = i;

    std::vector<Token> tokens;
    QString word;
    auto flush = [&] {
        if (word.isEmpty()) return;
        tokens.push_back({IsOperatorWord(word) ? TokenKind::Operator : TokenKind::Word, word});
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (Separates(c)) {
            flush();
        } else if (c == QLatin1Char('"') && i < lastPairedQuote) {
            flush();
            const qsizetype end = text.indexOf(QLatin1Char('"'), i + 1);
            const QString phrase = text.mid(i + 1, end - i - 1).simplified();
            if (!phrase.isEmpty()) tokens.push_back({TokenKind::Phrase, phrase});
            i = end;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            flush();
            tokens.push_back({c == QLatin1Char('(') ? TokenKind::Open : TokenKind::Close, c});
        } else {
            word += c;
        }
    }
    flush();
    fault = FaultOf(tokens, oddQuote);

    // A faulty text of very many tokens is a plain keyword: no tree grows deep enough to
    // matter. One without a fault is nested at most kMaxDepth deep.
    if (!fault.isEmpty() && tokens.size() > kMaxTokens) {
        for (Token& token : tokens) token.kind = TokenKind::Word;
        return tokens;
    }

    // Unmatched parentheses are characters.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::Open) {
            open.push_back(i);
        } else if (tokens[i].kind == TokenKind::Close) {
            if (open.empty())
                tokens[i].kind = TokenKind::Word;
            else
                open.pop_back();
        }
    }
    for (const std::size_t i : open) tokens[i].kind = TokenKind::Word;

    tokens = WithoutEmptyGroups(std::move(tokens));

    // An operator counts only between the end of one operand and the start of the next.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Operator) continue;
        const bool after = i > 0 && (tokens[i - 1].kind == TokenKind::Word ||
                                     tokens[i - 1].kind == TokenKind::Phrase ||
                                     tokens[i - 1].kind == TokenKind::Close);
        const bool before = i + 1 < tokens.size() && (tokens[i + 1].kind == TokenKind::Word ||
                                                      tokens[i + 1].kind == TokenKind::Phrase ||
                                                      tokens[i + 1].kind == TokenKind::Open);
        if (!after || !before) tokens[i].kind = TokenKind::Word;
    }
    return tokens;
}

struct Node {
    std::uint8_t op = 0;
    QString term;  // a leaf when not empty
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
};

std::unique_ptr<Node> Join(std::uint8_t op, std::unique_ptr<Node> left,
                           std::unique_ptr<Node> right) {
    if (!left) return right;
    if (!right) return left;
    auto node = std::make_unique<Node>();
    node->op = op;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// OR binds loosest, then AND (said or implied), then NOT, as the server's grammar has it.
class Parser {
public:
    Parser(const std::vector<Token>& tokens, QStringList& words, QStringList& wanted)
        : m_tokens(tokens), m_words(words), m_wanted(wanted) {}

    std::unique_ptr<Node> parseAll() {
        std::unique_ptr<Node> root;
        while (m_at < m_tokens.size()) {
            const std::size_t before = m_at;
            root = Join(kAnd, std::move(root), ParseOr());
            if (m_at == before) ++m_at;  // nothing could start here: skip it
        }
        return root;
    }

private:
    bool AtOperator(const char* name) const {
        return m_at < m_tokens.size() && m_tokens[m_at].kind == TokenKind::Operator &&
               m_tokens[m_at].text == QLatin1String(name);
    }
    bool AtOperandStart() const {
        if (m_at >= m_tokens.size()) return false;
        const TokenKind kind = m_tokens[m_at].kind;
        return kind == TokenKind::Word || kind == TokenKind::Phrase || kind == TokenKind::Open;
    }

    std::unique_ptr<Node> ParseOr() {
        std::unique_ptr<Node> left = ParseAnd();
        while (AtOperator("OR")) {
            ++m_at;
            left = Join(kOr, std::move(left), ParseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd() {
        std::unique_ptr<Node> left = ParseNot();
        for (;;) {
            if (AtOperator("AND"))
                ++m_at;
            else if (!AtOperandStart())
                break;
            left = Join(kAnd, std::move(left), ParseNot());
        }
        return left;
    }

    std::unique_ptr<Node> ParseNot() {
        std::unique_ptr<Node> left = ParsePrimary();
        while (AtOperator("NOT")) {
            ++m_at;
            ++m_negated;
            std::unique_ptr<Node> right = ParsePrimary();
            --m_negated;
            if (!left || !right) {
                left = Join(kAnd, std::move(left), std::move(right));
                continue;
            }
            auto node = std::make_unique<Node>();
            node->op = kNot;
            node->left = std::move(left);
            node->right = std::move(right);
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> ParsePrimary() {
        if (m_at >= m_tokens.size()) return nullptr;
        const Token& token = m_tokens[m_at];
        if (token.kind == TokenKind::Open) {
            ++m_at;
            std::unique_ptr<Node> inner = ParseOr();
            while (m_at < m_tokens.size() && m_tokens[m_at].kind != TokenKind::Close) {
                const std::size_t before = m_at;
                inner = Join(kAnd, std::move(inner), ParseOr());
                if (m_at == before) ++m_at;
            }
            if (m_at < m_tokens.size()) ++m_at;  // the matching ")"
            return inner;
        }
        auto leaf = std::make_unique<Node>();
        if (token.kind == TokenKind::Phrase) {
            ++m_at;
            // Without its quotes: Kad nodes (and servers) split a term at spaces and match each
            // word; a quote would stay stuck to the first and last word and match nothing.
            leaf->term = token.text;
            Note(token.text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            return leaf;
        }
        if (token.kind != TokenKind::Word) return nullptr;
        QStringList run;
        while (m_at < m_tokens.size() && m_tokens[m_at].kind == TokenKind::Word)
            run << m_tokens[m_at++].text;
        Note(run);
        leaf->term = run.join(QLatin1Char(' '));
        return leaf;
    }

    void Note(const QStringList& words) {
        m_words << words;
        if (m_negated == 0) m_wanted << words;
    }

    const std::vector<Token>& m_tokens;
    QStringList& m_words;
    QStringList& m_wanted;
    std::size_t m_at = 0;
    int m_negated = 0;  // inside what a NOT leaves out
};

void Encode(const Node& node, Bytes& out) {
    if (!node.term.isEmpty()) {
        AppendWord(out, node.term);
        return;
    }
    AppendOperator(out, node.op);
    Encode(*node.left, out);
    Encode(*node.right, out);
}

}  // namespace

std::vector<std::uint8_t> AndOfWords(const QStringList& words) {
    std::vector<std::uint8_t> out;
    for (qsizetype i = 1; i < words.size(); ++i) AppendOperator(out, kAnd);
    for (const QString& word : words) AppendWord(out, word);
    return out;
}

SearchExpression SearchExpression::parse(const QString& text) {
    SearchExpression expression;
    const std::vector<Token> tokens = Tokenize(text, expression.m_fault);
    for (const Token& token : tokens)
        if (token.kind == TokenKind::Operator || token.kind == TokenKind::Phrase)
            expression.m_plain = false;
    if (expression.m_plain) {
        // Parentheses alone group nothing: the text is one term, as typed.
        QString term = text;
        term.replace(QChar(0), QLatin1Char(' '));
        term = term.simplified();
        if (!term.isEmpty()) AppendWord(expression.m_tree, term);
        expression.m_words = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        expression.m_wanted = expression.m_words;
        return expression;
    }
    Parser parser(tokens, expression.m_words, expression.m_wanted);
    if (const std::unique_ptr<Node> root = parser.parseAll()) Encode(*root, expression.m_tree);
    return expression;
}

QString FileTypeName(FileType type) {
    switch (type) {
        case FileType::Any:
            return {};
        case FileType::Video:
            return QStringLiteral("Video");
        case FileType::Audio:
            return QStringLiteral("Audio");
        case FileType::Image:
            return QStringLiteral("Image");
        case FileType::Document:
            return QStringLiteral("Doc");
        case FileType::Program:
        case FileType::Archive:
            return QStringLiteral("Pro");
    }
    return {};
}

std::vector<std::uint8_t> ConstraintsTree(const SearchConstraints& constraints) {
    std::vector<Bytes> parts;
    if (constraints.fileType != FileType::Any)
        parts.push_back(StringConstraint(FileTypeName(constraints.fileType), kTagType));
    // "At least n" goes as "more than n-1" and "at most n" as "less than n+1": the two
    // comparisons every server and node knows.
    if (constraints.minSize && *constraints.minSize > 0)
        parts.push_back(NumericConstraint(*constraints.minSize - 1, kGreater, kTagSize));
    if (constraints.maxSize && *constraints.maxSize < std::numeric_limits<quint64>::max())
        parts.push_back(NumericConstraint(*constraints.maxSize + 1, kLess, kTagSize));
    if (constraints.minSources && *constraints.minSources > 0)
        parts.push_back(NumericConstraint(*constraints.minSources - 1, kGreater, kTagSources));
    if (!constraints.extension.isEmpty())
        parts.push_back(StringConstraint(constraints.extension, kTagFormat));
    return Chain(parts);
}

std::vector<std::uint8_t> AndTrees(const std::vector<std::uint8_t>& expression,
                                   const std::vector<std::uint8_t>& constraints) {
    if (expression.empty()) return constraints;
    if (constraints.empty()) return expression;
    return Chain({expression, constraints});
}

std::vector<std::uint8_t> SearchRequestFor(const QString& keyword,
                                           const SearchConstraints& constraints) {
    const SearchExpression expression = SearchExpression::parse(keyword);
    if (expression.isPlain() && constraints.isEmpty()) return SearchRequestPacket(keyword);
    const Bytes tree = AndTrees(expression.tree(), ConstraintsTree(constraints));
    Bytes packet{kProtocolPlain, 0, 0, 0, 0, kOpSearchRequest};
    packet.insert(packet.end(), tree.begin(), tree.end());
    const auto length = static_cast<std::uint32_t>(tree.size() + 1);
    for (int i = 0; i < 4; ++i) packet[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return packet;
}

}  // namespace ed2k
