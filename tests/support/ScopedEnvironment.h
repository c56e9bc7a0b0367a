// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtGlobal>

// Sets environment variables for as long as it lives.
class ScopedEnvironment final
{
public:
    explicit ScopedEnvironment(const QList<QPair<const char*, QByteArray>>& values)
    {
        for (const auto& [name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    Q_DISABLE_COPY_MOVE(ScopedEnvironment)

private:
    struct Saved
    {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

// The proxy variables of the machine the tests run on stay out of them.
inline const QList<QPair<const char*, QByteArray>> kNoProxies{
    {"http_proxy", {}}, {"https_proxy", {}}, {"HTTPS_PROXY", {}}, {"all_proxy", {}},
    {"ALL_PROXY", {}},  {"no_proxy", {}},    {"NO_PROXY", {}}};
