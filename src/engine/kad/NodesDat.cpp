#include "engine/kad/NodesDat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "engine/ed2k/Ed2kTags.h"

namespace kad {

namespace {

// A file cannot hold more: a real one lists a few thousand contacts.
constexpr std::uint32_t kMaxContacts = 1'000'000;

bool ReadContactAt(ed2k::ByteReader& reader, int fileVersion, Contact& contact) {
    const std::uint8_t* id = nullptr;
    if (!reader.bytes(16, id) || !reader.u32(contact.ip) || !reader.u16(contact.udpPort) ||
        !reader.u16(contact.tcpPort))
        return false;
    contact.id = KadId::fromWire(id);
    std::uint8_t versionOrType = 0;
    if (!reader.u8(versionOrType)) return false;
    contact.version = fileVersion >= 1 ? versionOrType : 0;         // the oldest form gives a type
    if (fileVersion >= 2 && !reader.skip(4 + 4 + 1)) return false;  // UDP key, its IP, verified
    return true;
}

}  // namespace

NodesDat ReadNodesDat(const std::uint8_t* data, std::size_t size) {
    NodesDat dat;
    ed2k::ByteReader reader(data, size);
    std::uint32_t count = 0;
    if (!reader.u32(count)) {
        dat.error = QStringLiteral("too short for a nodes.dat");
        return dat;
    }
    int fileVersion = 0;
    bool bootstrap = false;
    if (count == 0) {
        std::uint32_t version = 0;
        if (!reader.u32(version)) {
            dat.error = QStringLiteral("too short for a nodes.dat");
            return dat;
        }
        if (version < 1 || version > 3) {
            dat.error = QStringLiteral("unknown nodes.dat version %1").arg(version);
            return dat;
        }
        fileVersion = static_cast<int>(version);
        if (version == 3) {
            std::uint32_t edition = 0;
            if (!reader.u32(edition)) {
                dat.error = QStringLiteral("too short for a nodes.dat");
                return dat;
            }
            bootstrap = edition == 1;
        }
        if (!reader.u32(count)) {
            dat.error = QStringLiteral("too short for a nodes.dat");
            return dat;
        }
    }
    dat.version = fileVersion;
    if (count > kMaxContacts) {
        dat.error = QStringLiteral("nodes.dat announces %1 contacts").arg(count);
        return dat;
    }
    // The bootstrap form's contacts are those of version 1.
    const int contactForm = bootstrap ? 1 : fileVersion;
    for (std::uint32_t i = 0; i < count; ++i) {
        Contact contact;
        if (!ReadContactAt(reader, contactForm, contact)) {
            dat.error =
                QStringLiteral("nodes.dat is cut short after %1 of %2 contacts").arg(i).arg(count);
            return dat;
        }
        if (contact.version <= 1) {
            ++dat.skipped;
            continue;
        }
        dat.contacts.push_back(contact);
    }
    return dat;
}

NodesDat ReadNodesDatFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        NodesDat dat;
        dat.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return dat;
    }
    const QByteArray bytes = file.read(64 * 1024 * 1024);
    NodesDat dat = ReadNodesDat(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    if (!dat.error.isEmpty()) dat.error = path + QStringLiteral(": ") + dat.error;
    return dat;
}

std::vector<std::uint8_t> WriteNodesDat(const std::vector<Contact>& contacts) {
    std::vector<std::uint8_t> out;
    auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(0, 4);
    put(2, 4);
    put(contacts.size(), 4);
    for (const Contact& contact : contacts) {
        AppendContact(out, contact);
        put(0, 4);  // no UDP key
        put(0, 4);
        put(0, 1);  // not verified
    }
    return out;
}

bool WriteNodesDatFile(const QString& path, const std::vector<Contact>& contacts, QString* error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const std::vector<std::uint8_t> bytes = WriteNodesDat(contacts);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (error != nullptr)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace kad
