// kvhost-demodb LOCATION: sets up a new database (a file, or an empty database on a PostgreSQL
// server) with the schema and the demo data, for training and for `make run-postgres`.
// kvhost itself never puts demo data into a database named on its command line.
#include <QCoreApplication>
#include <QTextStream>

#include "BusinessError.h"
#include "HostDatabase.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith('-')) {
        err << "用法：kvhost-demodb 数据库（文件路径或 postgresql://用户@主机:端口/数据库名）\n"
               "  在一个新的（空的）数据库中建立表结构并写入演示数据；密码见 kvhost/README.md。\n";
        return 2;
    }
    try {
        const HostDatabase db(args[1], OpenMode::CreateDemo);
        if (!db.Created()) {
            err << QString("数据库 %1 已经建立，未做任何改动\n").arg(db.Path());
            return 3;
        }
    } catch (const BusinessError& e) {
        err << e.Message() << '\n';
        return 3;
    }
    return 0;
}
