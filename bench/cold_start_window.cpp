// The reference of the cold-start benchmark: the least a Qt Widgets program does to put a window
// on screen (the application, one window with a label, its first paint), ending after that paint
// the way the program does under PDV_EXIT_AFTER_FIRST_PAINT.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class Application : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!pintou_ && event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->isWindow()) {
            pintou_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("first paint\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QApplication::notify(receiver, event);
    }

  private:
    bool pintou_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    QWidget janela;
    janela.setFixedSize(760, 520);
    QLabel rotulo("Logar", &janela);
    rotulo.setGeometry(30, 378, 400, 36);
    janela.show();
    return app.exec();
}
