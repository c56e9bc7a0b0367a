// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CatalogueGenerator.h"

#include <QRandomGenerator>
#include <QStringList>

#include <stdexcept>

namespace {

// Makes catalogue entries out of a fixed word list and writes entries as a catalogue file.
// generateEntries() draws every text from one seeded TextMaker, so equal options give equal
// entries, and one draw more or less changes the texts after it. writeCatalogue() passes the
// prefix and each field through formatItem(), which decides on the quotes.
const QStringList& words()
{
    static const QStringList list = [] {
        const char* const raw[] = {
            "archive",  "backup",  "compiler", "desktop", "editor",   "format",  "graphics", "helper", "image",
            "journal",  "kernel",  "library",  "manager", "network",  "office",  "player",   "query",  "reader",
            "server",   "toolkit", "utility",  "viewer",  "window",   "xml",     "yield",    "zip",    "audio",
            "browser",  "clock",   "driver",   "engine",  "font",     "game",    "history",  "icon",   "java",
            "keyboard", "layout",  "mail",     "notes",   "outline",  "printer", "quick",    "remote", "sound",
            "terminal", "unicode", "video",    "weather", "calendar", "daemon",  "fast",     "tiny",   "secure",
            "portable", "classic", "modern",   "simple",  "free",     "open",    "light",    "smart",  "plain",
        };
        QStringList result;
        for (const char* word : raw)
            result.append(QString::fromLatin1(word));
        return result;
    }();
    return list;
}

class TextMaker
{
public:
    TextMaker(const GeneratorOptions& options)
        : m_random(options.seed)
        , m_options(options)
    {
    }

    // Adds whole words until the length is reached, so a text can run over: 24 characters of 25
    // still get a separator and a word, at most 34 with ", " and a word of eight letters.
    QString words(int approximateLength, bool capitalise)
    {
        QString text;
        while (text.size() < approximateLength) {
            if (!text.isEmpty())
                text += (m_options.commas && m_random.bounded(8) == 0) ? QStringLiteral(", ") : QStringLiteral(" ");
            // The :: is needed, as the member of the same name hides the list function here.
            QString word = ::words().at(m_random.bounded(::words().size()));
            if (capitalise && (text.isEmpty() || m_random.bounded(3) == 0))
                word[0] = word[0].toUpper();
            text += word;
        }
        // Only a text without commas gets a quote, since formatItem() throws for one that holds
        // both. It goes after the first space, never to the front, where it would call for quoting
        // too: mail server becomes mail "server.
        if (m_options.quotes && !text.contains(u',') && m_random.bounded(6) == 0)
            text.insert(text.indexOf(u' ') + 1, u'"');
        return text;
    }

    // The first word drawn fills both %1 places, as in zip/zip-3.12.tar.gz.
    QString fileName()
    {
        return QStringLiteral("%1/%1-%2.%3.%4")
            .arg(::words().at(m_random.bounded(::words().size())))
            .arg(m_random.bounded(10))
            .arg(m_random.bounded(20))
            .arg(m_random.bounded(2) ? QStringLiteral("zip") : QStringLiteral("tar.gz"));
    }

private:
    QRandomGenerator m_random;
    // Held by reference: the options must outlive the maker.
    const GeneratorOptions& m_options;
};

} // namespace

std::vector<FileEntry> generateEntries(const GeneratorOptions& options)
{
    TextMaker maker(options);
    std::vector<FileEntry> entries;
    entries.reserve(options.entries);
    for (int i = 0; i < options.entries; ++i) {
        FileEntry entry;
        entry.Heading = maker.words(25, true);
        entry.Subheading = maker.words(30, false);
        entry.FileName = maker.fileName();
        entry.Description = maker.words(200, false) + u'.';
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString formatItem(const QString& text)
{
    // Spaces at either end, a leading quote and line breaks call for quoting as commas do; a quote
    // further inside does not, so mail "server is written as it stands.
    const bool needsQuotes = text.contains(u',') || text.startsWith(u' ') || text.endsWith(u' ')
                             || text.startsWith(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!needsQuotes)
        return text;
    if (text.contains(u'"'))
        throw std::invalid_argument("a text with a double quote cannot also need quoting");
    return u'"' + text + u'"';
}

// The count is written as given and not compared with the entries: 5 with three entries gives a
// first line of 5 and only twelve items after the prefix.
QByteArray writeCatalogue(int count, const QString& prefix, const std::vector<FileEntry>& entries)
{
    QString text = QString::number(count) + QStringLiteral("\r\n") + formatItem(prefix) + QStringLiteral("\r\n");
    for (const FileEntry& entry : entries) {
        for (const QString* field : {&entry.Heading, &entry.Subheading, &entry.FileName, &entry.Description})
            text += formatItem(*field) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QByteArray writeCatalogue(const QString& prefix, const std::vector<FileEntry>& entries)
{
    return writeCatalogue(static_cast<int>(entries.size()), prefix, entries);
}
