#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace libtorrent {
class session;
}

namespace devnet {

// One seeder of one torrent on 127.0.0.1, reached through the magnet's x.pe peer alone (no
// DHT, no tracker): the smallest swarm a play needs, with an upload limit for benchmarks.
class LoopbackSeed {
public:
    struct File {
        std::string path;  // inside the torrent, '/' between folders
        std::uint64_t size = 0;
    };

    // Writes the files (bytes by Byte) into a folder of its own, makes their torrent with
    // pieces of pieceSize bytes and seeds it, at most uploadBytesPerSecond (0: no limit).
    LoopbackSeed(std::string name, std::vector<File> files, int pieceSize,
                 int uploadBytesPerSecond = 0);
    ~LoopbackSeed();
    LoopbackSeed(const LoopbackSeed&) = delete;
    LoopbackSeed& operator=(const LoopbackSeed&) = delete;

    // Whether it seeds; error says why not.
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    // magnet:?xt=urn:btih:HASH&dn=NAME&x.pe=127.0.0.1:PORT
    std::string magnet() const;
    const std::string& infoHash() const { return m_infoHash; }
    // The byte at offset of file index.
    static std::uint8_t byte(std::size_t file, std::uint64_t offset);
    // The bytes [begin, end) of file index.
    static std::string bytes(std::size_t file, std::uint64_t begin, std::uint64_t end);

private:
    std::string m_name;
    std::string m_folder;
    std::string m_infoHash;
    std::string m_error;
    int m_port = 0;
    std::unique_ptr<libtorrent::session> m_session;
};

}  // namespace devnet
