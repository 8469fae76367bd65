// Record sets at list scale: reading a 100,000-row answer, sorting, filtering, Locate, and
// the memory a loaded answer takes. Each figure is printed with a baseline measured in the
// same run; nothing here asserts on time.
#include "ADODataSet.h"
#include "DateUtils.h"
#include "Recordset.h"
#include "RowsetXml.h"

#include <QCoreApplication>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double seconds(F&& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of a few runs, so that a stray scheduling hiccup does not decide a ratio.
template <typename F>
double best(int runs, F&& f)
{
    double b = 1e300;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, seconds(f));
    return b;
}

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The settings list's sixteen columns, filled the way a large installation looks.
RecordsetPtr makeList(int rows)
{
    auto rs = _Recordset::Create();
    rs->AddColumn("L_ID", adInteger);
    rs->AddColumn("L_ZTBH", adInteger);
    rs->AddColumn("D_KSRQ", adDBTimeStamp);
    rs->AddColumn("D_JSRQ", adDBTimeStamp);
    rs->AddColumn("VC_JGID", adVarWChar, 0, 0, false, 20);
    rs->AddColumn("VC_JGNAME", adVarWChar, 0, 0, false, 100);
    rs->AddColumn("VC_JXLX", adVarWChar, 0, 0, false, 20);
    rs->AddColumn("L_ZHLX", adInteger);
    rs->AddColumn("L_JXTS", adInteger);
    rs->AddColumn("L_NJXTS", adInteger);
    rs->AddColumn("EN_NLL", adNumeric, 18, 6);
    rs->AddColumn("VC_JFKMMC", adVarWChar, 0, 0, false, 100);
    rs->AddColumn("VC_DFKMMC", adVarWChar, 0, 0, false, 100);
    rs->AddColumn("VC_LLR", adVarWChar, 0, 0, false, 20);
    rs->AddColumn("VC_FHR", adVarWChar, 0, 0, false, 20);
    rs->AddColumn("state", adInteger);
    rs->Reserve(rows);
    std::mt19937 rnd(42);
    const TDateTime start = EncodeDate(2020, 1, 1);
    static const char* const names[] = {"招商银行", "Bank of Ningbo", "华夏基金销售", "东方证券", "Citic Securities", "天天基金"};
    for (int i = 0; i < rows; ++i) {
        const int org = int(rnd() % 5000);
        rs->AppendRow({i + 1, 1 + int(rnd() % 50), Variant::FromDate(start + rnd() % 1500),
                       Variant::FromDate(start + 1500 + rnd() % 300), QString("JG%1").arg(org, 5, 10, QChar('0')),
                       QString("%1%2").arg(QString::fromUtf8(names[org % 6])).arg(org),
                       org % 3 ? "活期" : "定期", int(rnd() % 3), 360, 365, Variant::FromDecimal((rnd() % 100000) / 1e6),
                       QString::fromUtf8("银行存款-%1").arg(org % 97), QString::fromUtf8("应收利息-%1").arg(org % 89),
                       "op" + QString::number(rnd() % 40), rnd() % 4 ? Variant("op" + QString::number(rnd() % 40)) : Variant::Null(),
                       int(rnd() % 6)});
    }
    return rs;
}

// Peak and current resident size of this process image. (getrusage's maximum survives
// exec, so the fresh child reads its own high-water mark here.)
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

int rssChild(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = f.readAll();
    const long before = statusKb("VmHWM:");
    RecordsetPtr rs;
    const double t = seconds([&] { rs = ReadRowsetXml(text); });
    const long after = statusKb("VmHWM:");
    std::printf("cold reader: %.3f s in a fresh process\n", t);
    malloc_trim(0); // hand the parser's freed memory back, so that what stays is the record set
    const long now = statusKb("VmRSS:");
    std::printf("memory: answer %.1f MB; peak RSS %.1f MB with the answer read in, %.1f MB after loading (+%.2fx the answer), "
                "%.1f MB resident once the parse is over (+%.2fx); getrusage peak %.1f MB; %d rows\n",
                text.size() / 1048576.0, before / 1024.0, after / 1024.0, (after - before) * 1024.0 / double(text.size()),
                now / 1024.0, (now - before) * 1024.0 / double(text.size()), peakRssKb() / 1024.0, rs ? rs->RecordCount() : -1);
    return rs ? 0 : 1;
}

int parseChild(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = f.readAll();
    bool ok = false;
    const double t = seconds([&] {
        pugi::xml_document doc;
        ok = doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol);
    });
    std::printf("cold pugixml parse: %.3f s in a fresh process\n", t);
    return ok ? 0 : 1;
}

// Runs this program again with one of the child modes, on the answer written to path.
int runChild(const char* self, const char* mode, const QString& path)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray p = path.toLocal8Bit();
        execl("/proc/self/exe", self, mode, p.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--rss") == 0)
        return rssChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0)
        return parseChild(argv[2]);
    QCoreApplication app(argc, argv);
    const int N = 100000;

    // --- reader ---
    RecordsetPtr source = makeList(N);
    const QByteArray answer = WriteRowsetXmlUtf8(*source);
    RecordsetPtr loaded;
    // As in a list refresh, the previous answer is still held while the next one loads.
    // The three are timed in turns, so that each meets the allocator in the same state.
    double tRead = 1e300, tDoc = 1e300, tPugi = 1e300;
    for (int run = 0; run < 3; ++run) {
        tRead = std::min(tRead, seconds([&] { loaded = ReadRowsetXml(answer); }));
        tDoc = std::min(tDoc, seconds([&] { loaded = ReadRowsetXmlThroughDocument(answer); }));
        tPugi = std::min(tPugi, seconds([&] {
            pugi::xml_document doc;
            doc.load_buffer(answer.constData(), size_t(answer.size()), pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol);
        }));
    }
    loaded = ReadRowsetXml(answer);
    std::printf("reader: %d rows, %.1f MB in %.3f s = %.0f rows/s; plain pugixml parse %.3f s; ratio %.2fx (goal <= 2.5x); "
                "rows taken from the full document tree instead %.3f s (%.2fx)\n",
                loaded ? loaded->RecordCount() : -1, answer.size() / 1048576.0, tRead, N / tRead, tPugi, tRead / tPugi,
                tDoc, tDoc / tPugi);

    // --- sort by a text column ---
    const int nameCol = loaded->FieldIndex("VC_JGNAME");
    const double tSort = best(3, [&] { loaded->SetSort(""); loaded->SetSort("VC_JGNAME"); });
    const double tBase = best(3, [&] {
        std::vector<QString> values;
        values.reserve(N);
        for (int r = 0; r < N; ++r)
            values.push_back(loaded->CellText(r, nameCol).toString());
        std::stable_sort(values.begin(), values.end(),
                         [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    });
    const double tFolded = best(3, [&] {
        std::vector<QString> values;
        values.reserve(N);
        for (int r = 0; r < N; ++r)
            values.push_back(loaded->CellText(r, nameCol).toString().toCaseFolded());
        std::stable_sort(values.begin(), values.end());
    });
    QStandardItemModel model(N, 1);
    for (int r = 0; r < N; ++r)
        model.setItem(r, 0, new QStandardItem(loaded->CellText(r, nameCol).toString()));
    QSortFilterProxyModel proxy;
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    const double tProxy = best(3, [&] { proxy.sort(-1); proxy.sort(0); });
    std::printf("sort: 100,000 rows by VC_JGNAME %.3f s; std::stable_sort of the extracted values %.3f s comparing ignoring case "
                "(ratio %.2fx, goal <= 2x), %.3f s on values folded first (ratio %.2fx); "
                "QSortFilterProxyModel %.3f s (%.1fx slower than the record set)\n",
                tSort, tBase, tSort / tBase, tFolded, tSort / tFolded, tProxy, tProxy / tSort);
    loaded->SetSort("");

    // --- filters ---
    const double tCmp = best(3, [&] { loaded->SetFilter(""); loaded->SetFilter("state>1"); });
    const int nCmp = loaded->RecordCount();
    const double tLike = best(3, [&] {
        loaded->SetFilter("");
        loaded->SetFilter("(VC_JGID like '%10%') or (VC_JGNAME like '%10%')");
    });
    const int nLike = loaded->RecordCount();
    const double tScan = best(3, [&] {
        int n = 0;
        const int c = loaded->FieldIndex("state");
        for (int r = 0; r < N; ++r)
            n += loaded->CellInt(r, c) > 1;
        if (n < 0)
            std::puts("");
    });
    loaded->SetFilter("");
    std::printf("filter: 'state>1' %.4f s (%d rows, %.1f M rows/s; a bare loop over the cells %.4f s); "
                "two-clause like %.4f s (%d rows, %.1f M rows/s)\n",
                tCmp, nCmp, N / tCmp / 1e6, tScan, tLike, nLike, N / tLike / 1e6);

    // --- Locate: 10,000 keys in 100,000 rows against 10,000 rows ---
    // The keys are drawn across all the rows. The first Locate builds the index and is
    // timed on its own; the 10,000 look-ups are then timed on their first pass (the index
    // and the cells not yet in cache, as after a list refresh) and as the best of three.
    struct LocateFigures {
        double build = 0, first = 0, best = 0;
        int found = 0;
    };
    auto locateRun = [&](int rows) {
        RecordsetPtr rs = makeList(rows);
        TADODataSet ds;
        ds.SetRecordset(rs);
        std::mt19937 rnd(7);
        std::vector<Variant> keys;
        for (int i = 0; i < 10000; ++i) {
            const int p = int(rnd() % unsigned(rows));
            keys.push_back(VarArrayOf({rs->ValueAt(p, 0), rs->ValueAt(p, 1)}));
        }
        LocateFigures f;
        f.build = seconds([&] { ds.Locate("L_ID;L_ZTBH", VarArrayOf({1, rs->ValueAt(0, 1)}), {loCaseInsensitive}); });
        auto pass = [&] {
            int found = 0;
            for (const Variant& k : keys)
                found += ds.Locate("L_ID;L_ZTBH", k, {loCaseInsensitive});
            f.found = found;
        };
        f.first = seconds(pass);
        f.best = best(3, pass);
        return f;
    };
    const LocateFigures big = locateRun(N);
    const LocateFigures small = locateRun(10000);
    std::printf("locate: 10,000 keys in 100,000 rows %.4f s (%d found), in 10,000 rows %.4f s (%d found): ratio %.2fx (goal <= 2x); "
                "first pass %.4f s vs %.4f s, ratio %.2fx; index build %.4f s vs %.4f s\n",
                big.best, big.found, small.best, small.found, big.best / small.best, big.first, small.first,
                big.first / small.first, big.build, small.build);

    // --- cold reads and memory, each in a fresh process that only loads the answer ---
    QTemporaryDir dir;
    const QString path = dir.filePath("answer.xml");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(answer) != answer.size())
            return 1;
    }
    // Cold figures: the first read of a fresh process pays for every page it touches, as
    // the first list load of a session does.
    if (runChild(argv[0], "--parse", path) != 0)
        return 1;
    return runChild(argv[0], "--rss", path);
}
