// kvhost: the fund-accounting host application.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("kvhost");
    QMainWindow main;
    main.setWindowTitle("基金估值核算系统");
    auto* mdi = new QMdiArea(&main);
    main.setCentralWidget(mdi);
    auto* none = new QLabel("没有已加载的模块", mdi);
    none->setAlignment(Qt::AlignCenter);
    mdi->addSubWindow(none)->showMaximized();
    main.resize(1024, 700);
    main.show();
    return app.exec();
}
