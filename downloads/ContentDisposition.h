#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The parts of a Content-Disposition header a download needs. Parsing is
// lenient, as browsers are: servers in the wild send malformed headers.
class ContentDisposition final
{
public:
    static ContentDisposition parse(const QByteArray& header);

    bool isAttachment() const { return m_attachment; }
    // The name from filename*, decoded from its charset (UTF-8 or ISO-8859-1).
    std::optional<QString> extendedFileName() const { return m_extendedFileName; }
    // The name from filename, as UTF-8 when it is valid UTF-8, else ISO-8859-1.
    std::optional<QString> fileName() const { return m_fileName; }

private:
    bool m_attachment = false;
    std::optional<QString> m_extendedFileName;
    std::optional<QString> m_fileName;
};
