#include "base/MemoryTrim.h"
#include "support/TestMain.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <vector>

// Free chunks among live ones in the main heap go back to the system with a trim.
class tst_memoryTrim : public QObject
{
    Q_OBJECT

    static qint64 residentBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : -1;
    }

private slots:
    void freedChunksGoBack()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(HALVANA_TEST_UNDER_SANITIZERS)
        QSKIP("the sanitizer's allocator keeps its own heap");
#endif
        // 48 MiB in small blocks (below the allocator's mmap threshold, so in the heap), every
        // 32nd kept: the freed ones lie between live blocks, where only a trim reaches them.
        constexpr int kBlock = 1024;
        constexpr int kBlocks = 48 * 1024;
        std::vector<char*> blocks(kBlocks);
        for (char*& block : blocks) {
            block = static_cast<char*>(std::malloc(kBlock));
            QVERIFY(block);
            std::memset(block, 0x5a, kBlock);
        }
        for (int i = 0; i < kBlocks; ++i) {
            if (i % 32 != 31) {
                std::free(blocks[i]);
                blocks[i] = nullptr;
            }
        }
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        if (!MemoryTrim::now())
            QSKIP("no trim call in this C library");
        const qint64 after = residentBytes();
        // About 46 MiB were freed; at least half of it must leave.
        QVERIFY2(before - after > 23 * 1024 * 1024,
                 qPrintable(QStringLiteral("resident %1 -> %2 bytes").arg(before).arg(after)));
        for (char* block : blocks)
            std::free(block);
    }
};

HALVANA_TEST_MAIN_CORE(tst_memoryTrim)
#include "tst_memoryTrim.moc"
