// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// A numeric IPv4 or IPv6 address, as the host table and the no_proxy rules
// need one: parsed and compared, written out for libcurl; nothing is
// resolved or connected here.
class IpAddress final
{
public:
    enum class Family { V4, V6 };

    // 0.0.0.0, which no host table names.
    IpAddress() = default;

    // "127.0.0.1", "::1"; no value for anything else (a name, a port, brackets).
    static std::optional<IpAddress> parse(QStringView text);
    static IpAddress loopbackV4();
    static IpAddress loopbackV6();

    Family family() const { return m_family; }
    // The canonical form ("::1", not "0:0:0:0:0:0:0:1").
    QString toString() const;
    // The form libcurl's CURLOPT_RESOLVE takes: IPv6 in brackets.
    QByteArray forResolve() const;
    // Whether the first `bits` bits are those of `network`, of the same family.
    bool isInSubnet(const IpAddress& network, int bits) const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    Family m_family = Family::V4;
    std::array<std::uint8_t, 16> m_bytes{}; // an IPv4 address in the first four
};
