/*
 * Opens a loopback TCP socket that listens on a port the kernel picks, and gives it out as
 * host:port or an http URL. Connections wait in the kernel's backlog because nothing here accepts
 * or reads them. The socket lives as long as the object.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

// A host on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentHost {
public:
    SilentHost() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed sin_port asks bind for any free port, and getsockname reads back the one
        // chosen.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 64) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentHost() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString url() const { return QStringLiteral("http://") + hostPort(); }

private:
    int m_fd = -1;
    // Stays 0 if bind, listen or getsockname fails, so the URL then names port 0.
    int m_port = 0;
};
