// The wait window: a borderless "Aguarde Processando !!!" box with an animated picture, centred
// on the main form. One is created at program start and kept; list windows show it before a
// long load and close it afterwards:
//
//     TfrmWait::showWait();
//     ... the long load ...
//     TfrmWait::closeWait();
//
// Work that would block the window (calls to the back office) runs through runWhileWaiting.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QMovie>

#include <functional>

namespace pdv::startup {

class TfrmWait : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmWait(QWidget* parent = nullptr);
    ~TfrmWait() override;

    QLabel* lText;
    QLabel* ACBrGIF1;  // the animation, when load-sincronizacao.gif is in the application folder
    QMovie* animation() const { return movie_; }

    // ---- The process-wide window
    // Creates it (a later call replaces it).
    static TfrmWait& create();
    // The window; nullptr before create() or after destroy().
    static TfrmWait* instance();
    static void destroy();
    // Shows it centred on the main form, brings it to the front and repaints it (created first
    // when missing).
    static void showWait();
    // Closes it when it is shown.
    static void closeWait();
    // Runs work in a worker thread while the window is shown and this thread goes on with its
    // events (windows repaint, take keys, run their timers, show boxes the worker asks for);
    // returns when the work is done and raises what it raised. Off the main thread the work runs
    // in place; waits inside waits share the window. The caller keeps its window from starting the
    // same work again meanwhile.
    static void runWhileWaiting(const std::function<void()>& work);
    // A window's wait for its calls: runs work as runWhileWaiting does with *busy true meanwhile
    // (the window starts nothing else and does not close) or, for a window without a busy flag, with
    // the window disabled meanwhile (it takes no key or click, so no action starts the same call
    // again); then makes the window the active one again, so the keys reach it at once where no
    // window manager hands the activation back.
    static std::function<void(const std::function<void()>&)> waitForWindow(QWidget* window,
                                                                           bool* busy = nullptr);

  protected slots:
    void FormShow() {}
    void ACBrGIF1ChangeFrame() {}

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    // Loads the animation once the file is there (it is fetched after the window is created).
    void loadAnimation();
    void centre();

    QMovie* movie_ = nullptr;
};

// A window's calls behind the wait window, kept by the window as a member: the wait its calls take
// (waitForWindow with the window's busy flag; it converts to the WaitFor the calls ask for),
// whether one is under way, a slot's work run only while none is, and the load that runs once
// after the window's first paint.
class EsperaJanela {
  public:
    explicit EsperaJanela(QWidget* janela);
    EsperaJanela(const EsperaJanela&) = delete;
    EsperaJanela& operator=(const EsperaJanela&) = delete;

    operator const std::function<void(const std::function<void()>&)>&() const { return espera_; }
    bool ocupada() const { return ocupada_; }
    // Runs a slot's work under the slot guard; nothing while a call is under way.
    void executar(const std::function<void()>& trabalho) const;
    // True on the window's first show only.
    bool primeiraExibicao();
    // Runs work through executar once the window has painted.
    void depoisDePintar(std::function<void()> trabalho) const;

  private:
    QWidget* janela_;
    bool ocupada_ = false;
    bool mostrada_ = false;
    std::function<void(const std::function<void()>&)> espera_;
};

}  // namespace pdv::startup
