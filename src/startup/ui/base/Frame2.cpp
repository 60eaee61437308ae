/*
 * Builds the status box with its label and reads its text; the host window fills the list of
 * statuses.
 */
#include "startup/ui/base/Frame2.h"

#include <QVBoxLayout>

namespace pdv::startup {

TFrame2::TFrame2(QWidget* parent) : QFrame(parent) {
    setObjectName("Frame2");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Label1 = new QLabel("Status", this);
    Label1->setObjectName("Label1");
    cb_status = new QComboBox(this);
    cb_status->setObjectName("cb_status");
    Label1->setBuddy(cb_status);
    layout->addWidget(Label1);
    layout->addWidget(cb_status);
}

std::string TFrame2::Status() const {
    // An empty box, or one with no current item, gives an empty string.
    return cb_status->currentText().toLower().toStdString();
}

std::string TFrame2::StatusAtual() const {
    return Status();
}

}  // namespace pdv::startup
