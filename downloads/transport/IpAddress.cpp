// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/IpAddress.h"

#include <arpa/inet.h>

std::optional<IpAddress> IpAddress::parse(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    IpAddress address;
    if (::inet_pton(AF_INET, latin.constData(), address.m_bytes.data()) == 1) {
        address.m_family = Family::V4;
        return address;
    }
    if (::inet_pton(AF_INET6, latin.constData(), address.m_bytes.data()) == 1) {
        address.m_family = Family::V6;
        return address;
    }
    return std::nullopt;
}

IpAddress IpAddress::loopbackV4()
{
    return *parse(u"127.0.0.1");
}

IpAddress IpAddress::loopbackV6()
{
    return *parse(u"::1");
}

QString IpAddress::toString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(m_family == Family::V4 ? AF_INET : AF_INET6, m_bytes.data(), text, sizeof text);
    return QString::fromLatin1(text);
}

QByteArray IpAddress::forResolve() const
{
    const QByteArray text = toString().toLatin1();
    return m_family == Family::V6 ? '[' + text + ']' : text;
}

bool IpAddress::isInSubnet(const IpAddress& network, int bits) const
{
    const int width = m_family == Family::V4 ? 32 : 128;
    if (network.m_family != m_family || bits < 0 || bits > width)
        return false;
    const int whole = bits / 8;
    for (int i = 0; i < whole; ++i) {
        if (m_bytes[i] != network.m_bytes[i])
            return false;
    }
    const int rest = bits % 8;
    if (rest == 0)
        return true;
    const auto mask = std::uint8_t(0xff << (8 - rest));
    return (m_bytes[whole] & mask) == (network.m_bytes[whole] & mask);
}
