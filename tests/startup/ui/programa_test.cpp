// The program's start-up routine, headless.
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "platform/ui/qt_dialogs.h"
#include "startup/ui/start/programa.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

using namespace pdv;
using namespace pdv::startup;

class ProgramaTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs the start-up with another instance already locked, so it stops at the second-instance
    // message and returns 0; the standard Cancel buttons built afterwards must then read Cancelar.
    void textosDoQtEmPortugues() {
        test::TempHome home;
        test::ScopedDialogs dialogs;
        // trava holds the lock for the whole test, so runProgram finds it taken.
        auto trava = lockInstance();  // the start ends at the second-instance message
        QVERIFY(trava);
        auto* app = static_cast<platform::ui::Application*>(QCoreApplication::instance());
        QCOMPARE(runProgram(*app), 0);
        QCOMPARE(dialogs->texts(), std::vector<std::string>{"Ja existe uma instância aberta"});

        // These buttons are built after runProgram has returned, so their Portuguese text depends
        // on what it left installed in the application.
        QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(botoes.button(QDialogButtonBox::Cancel)->text(), QString("Cancelar"));
        QMessageBox caixa(QMessageBox::Question, "t", "x", QMessageBox::Cancel);
        QCOMPARE(caixa.button(QMessageBox::Cancel)->text(), QString("Cancelar"));
    }
};

int main(int argc, char** argv) {
    platform::ui::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ProgramaTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "programa_test.moc"
