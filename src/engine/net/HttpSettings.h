#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

// What every HTTP exchange is held to: bounds, so that a silent or hostile host cannot block a
// command for ever or fill memory, and the name it gives of itself. The front doors set the
// User-Agent to their program's name.
struct HttpSettings {
    long connectTimeoutMs = 10000;         // TCP connect
    long stallTimeoutMs = 20000;           // no byte received for this long ends the transfer
    long totalTimeoutMs = 120000;          // whole exchange, redirects included
    std::size_t maxBodyBytes = 16u << 20;  // body bytes kept; the rest is not read
    QByteArray userAgent = "Quimb";        // the User-Agent header; empty sends none
    // A PEM file of certificate authorities HTTPS also trusts (a test network's own); empty:
    // the system's store alone. The front doors take it from QUIMB_CA_FILE.
    QString caFile;
};

// The User-Agent of a program: its file name without directory and extension.
QByteArray AgentNameOf(const QString& programPath);
