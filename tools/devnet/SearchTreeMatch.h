#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace devnet {

// A file as a server or Kad node holds it, with what a search tree asks about.
struct TreeFile {
    std::string name;  // UTF-8
    std::uint64_t size = 0;
    std::uint32_t sources = 0;
    std::string type;  // the file type tag: "Video", "Audio", "Image", "Doc", "Pro" or empty
};

// The file type tag a publisher gives a name, by its extension: "Pro" for programs, archives
// and CD images alike, as servers index them; empty for an extension of no type.
std::string Ed2kTypeOf(const std::string& name);

// Whether file matches an eD2k search tree (prefix order: 00 00 AND, 00 01 OR, 00 02 NOT; 01
// a word; 02 a string constraint on type (tag 03) or extension (04); 03 or 08 a numeric one on
// size (02) or sources (15) with the comparisons = > < >= <= <>), as a server applies it
// before it cuts its answer. A word matches when each of its space-separated parts is in the
// name (any case), or when indexed(word) says the file is listed under it. A constraint on a
// tag the file does not have never matches. A tree that cannot be read matches every file.
bool MatchesSearchTree(const std::vector<std::uint8_t>& tree, const TreeFile& file,
                       const std::function<bool(const std::string& word)>& indexed = {});

}  // namespace devnet
