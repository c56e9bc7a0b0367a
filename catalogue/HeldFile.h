// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// A file's bytes held whole and read-only, for as long as anyone needs them.
//
// Mapped where the system allows, the bytes are the file's own pages: clean
// memory that the system can drop and read again, not a copy in pages of the
// program's own. A mapping shows what the file holds now, though, and another
// program may rewrite the file in place while it is shown. So a file is
// mapped only under a read lease: before anyone may open it for writing or
// cut it short, the system tells the program (SIGIO), which then copies the
// mapping into memory of its own at the same addresses and lets the lease go;
// the texts stay as they were loaded. A file that cannot be leased (one of
// another owner, root's too) is read into one buffer instead.
//
// Should a held mapping fault all the same (SIGBUS: the file cut short past a
// page the lease did not cover, or a mapping taken without one), the rest of
// that mapping becomes zero bytes and its texts read as NULs from there on,
// and the program goes on. Any other SIGBUS or SIGIO reaches the handler that
// was there before.
class HeldFile final
{
public:
    // The open file `descriptor`, mapped and leased as it stands now; nothing
    // when that cannot be done safely. An empty file needs no mapping.
    static std::shared_ptr<const HeldFile> map(int descriptor);
    // The same without a lease, for a test of what a fault inside a mapping
    // does.
    static std::shared_ptr<const HeldFile> mapUnleased(int descriptor);
    // Bytes that were read.
    explicit HeldFile(QByteArray bytes);
    ~HeldFile();
    Q_DISABLE_COPY_MOVE(HeldFile)

    QByteArrayView bytes() const { return QByteArrayView(m_data, m_size); }
    bool isMapped() const { return m_mappedLength != 0; }

private:
    HeldFile() = default;
    static std::shared_ptr<const HeldFile> mapLeased(int descriptor, bool leased);

    const char* m_data = nullptr;
    qsizetype m_size = 0;
    std::size_t m_mappedLength = 0; // the mapping's whole pages; 0 when read
    int m_region = -1;              // its slot among the guarded mappings
    int m_leased = -1;              // the descriptor the lease is held on
    QByteArray m_read;
};
