#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/kad/KadPackets.h"

// nodes.dat, the contacts a Kad client keeps between runs. Read: the oldest form (a count,
// then contacts with a type byte), version 1 (a version byte per contact), version 2 (a UDP
// key and a verified flag too) and the version-3 bootstrap form (count, then 25-byte contacts).
// Written: version 2.
namespace kad {

struct NodesDat {
    std::vector<Contact> contacts;  // those of Kad version 2 and later, in the file's order
    int version = -1;               // 0, 1, 2, or 3 for the bootstrap form
    int skipped = 0;                // contacts of version 1 or older
    QString error;                  // empty when the file was read whole
};

// Reads the bytes of a nodes.dat. A file cut short gives the contacts before the cut and an
// error.
NodesDat ReadNodesDat(const std::uint8_t* data, std::size_t size);
// Reads the file at path; an error when it cannot be opened.
NodesDat ReadNodesDatFile(const QString& path);

std::vector<std::uint8_t> WriteNodesDat(const std::vector<Contact>& contacts);
// Writes the file (through a temporary file, so that a failure keeps the old one); false with
// error on failure.
bool WriteNodesDatFile(const QString& path, const std::vector<Contact>& contacts, QString* error);

}  // namespace kad
