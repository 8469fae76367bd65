/*
 * Reads four grid colours from the settings file and publishes them at fixed offsets in a POSIX
 * shared memory block named after the process id. The constructor creates, sizes, maps and fills
 * the block, and the destructor unmaps and unlinks it. When a step fails, m_error holds the
 * system's reason and m_block stays null.
 */
#include "SharedColours.h"

#include <QColor>
#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kvIniFile.h"

namespace {
constexpr int kSize = 352;
// Offsets of the grid's colours: rows, even rows, selection, unverified text.
constexpr int kRow = 256, kEvenRow = 260, kSelected = 268, kUnverified = 308;

void readColour(const TkvIniFile& settings, const char* key, quint32& colour)
{
    // A missing key yields an empty text, which is no valid colour, so the caller's default stays.
    // The packing puts red in the lowest byte: #A6C9E8 becomes 0x00E8C9A6.
    const QColor c = QColor::fromString(settings.ReadString("GridColors", QString::fromLatin1(key), QString()).trimmed());
    if (c.isValid())
        colour = quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}
} // namespace

GridColours GridColours::FromSettings(const TkvIniFile& settings)
{
    GridColours c;
    readColour(settings, "RowColor", c.row);
    readColour(settings, "EvenRowColor", c.evenRow);
    readColour(settings, "SelectedColor", c.selected);
    readColour(settings, "UnverifiedColor", c.unverified);
    return c;
}

SharedColours::SharedColours(const GridColours& colours)
    : m_name(QString("/GlobalMemoryVariantOf%1").arg(QCoreApplication::applicationPid()))
{
    const QByteArray name = m_name.toLatin1();
    const int fd = shm_open(name.constData(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // A newly created object has length zero, and touching a mapped page beyond its end would
    // raise SIGBUS, so the size is set before mapping.
    if (ftruncate(fd, kSize) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close(fd);
        shm_unlink(name.constData());
        return;
    }
    void* block = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid without the descriptor, so it can be closed here whether or not mmap
    // succeeded.
    close(fd);
    if (block == MAP_FAILED) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        shm_unlink(name.constData());
        return;
    }
    // Set only after every step succeeded. The destructor cleans up only when this is set, which
    // is why the failure paths above unlink the name themselves.
    m_block = block;
    auto* bytes = static_cast<unsigned char*>(m_block);
    const struct { int offset; quint32 colour; } fill[] = {
        {kRow, colours.row}, {kEvenRow, colours.evenRow}, {kSelected, colours.selected}, {kUnverified, colours.unverified}};
    for (const auto& c : fill)
        for (int i = 0; i < 4; ++i) // little-endian, as the plug-in reads it
            bytes[c.offset + i] = static_cast<unsigned char>(c.colour >> (8 * i));
}

SharedColours::~SharedColours()
{
    if (m_block) {
        munmap(m_block, kSize);
        shm_unlink(m_name.toLatin1().constData());
    }
}
