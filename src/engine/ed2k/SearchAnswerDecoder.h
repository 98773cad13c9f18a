#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/results/SearchResult.h"

// The eD2k search answer, read by its structure: a 32-bit result count, then per result the
// file hash, the publisher's id and port, and its tags (compact or old-style). Plain answers
// start with 0xE3; anything else is zlib-packed.
namespace ed2k {

// The most of an answer that is read; a longer packet is cut to this.
inline constexpr std::size_t kAnswerAreaSize = 1048576;
// The most a packed answer may inflate to; the rest is not read.
inline constexpr std::size_t kInflatedReadSize = 2097152;
// The most results taken from one answer: real servers send a few hundred, and a hostile one
// must not fill memory with tens of thousands from each of many servers.
inline constexpr int kMaxResultsPerAnswer = 5000;

// Decodes the answer (one whole packet: frame header, then the payload) and appends one result
// per file to results. Results without a name or a size are left out. Returns the announced
// count as a signed number: positive when results were announced, 0 or less otherwise (nothing
// is appended then). Reading stops after maxResults results.
int DecodeSearchAnswer(const std::uint8_t* answer, std::size_t received,
                       QList<SearchResult>& results, int maxResults = kMaxResultsPerAnswer);

// The same as four display texts per result (the list's columns); the decoder's tests and
// fuzzer read it this way. Decodes the answer and appends four texts
// per result to results: name, size text, sources text, link. Results without a name or a size
// are left out. Returns the announced count as a signed number: positive when results were
// announced, 0 or less otherwise (nothing is appended then). completeSources, when given, gets
// each appended result's count of complete sources. Reading stops after maxResults results.
int DecodeSearchAnswer(const std::uint8_t* answer, std::size_t received, QStringList& results,
                       std::vector<std::uint32_t>* completeSources = nullptr,
                       int maxResults = kMaxResultsPerAnswer);

// The name part of an ed2k link: UTF-16 units as UTF-8 escapes, a few ASCII marks kept.
QString PercentEncodeUtf8(const QString& text);

// A file's name from the bytes of its name tag, as answers are read: cut at a zero byte and at
// 499 bytes (without the piece of a character that did not fit), UTF-8.
QString ResultNameFromBytes(const std::uint8_t* bytes, std::size_t size);

// A file row as the answer of a server makes it: name, size, counts, and the link
// "ed2k://|file|NAME|SIZE|HASH|/" of the 16 hash bytes; engine is the row's engine id.
SearchResult FileRow(QString name, std::uint64_t size, const std::uint8_t* hash,
                     std::uint32_t sources, std::uint32_t completeSources, const QString& engine);

}  // namespace ed2k
