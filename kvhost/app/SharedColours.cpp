#include "SharedColours.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
constexpr int kSize = 352;
// Offsets and colours (0x00BBGGRR) of the grid: rows, even rows, selection, unverified text.
constexpr struct { int offset; quint32 colour; } kColours[] = {
    {256, 0x00FFFFFF}, {260, 0x00F7F3EE}, {268, 0x00E8C9A6}, {308, 0x000000FF}};
} // namespace

SharedColours::SharedColours()
    : m_name(QString("/GlobalMemoryVariantOf%1").arg(QCoreApplication::applicationPid()))
{
    const QByteArray name = m_name.toLatin1();
    const int fd = shm_open(name.constData(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (ftruncate(fd, kSize) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close(fd);
        shm_unlink(name.constData());
        return;
    }
    void* block = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (block == MAP_FAILED) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        shm_unlink(name.constData());
        return;
    }
    m_block = block;
    auto* bytes = static_cast<unsigned char*>(m_block);
    for (const auto& c : kColours)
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
