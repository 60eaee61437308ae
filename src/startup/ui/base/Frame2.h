// The status frame of the list windows: a "Status" label and a box the host window fills.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>

#include <string>

namespace pdv::startup {

class TFrame2 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame2(QWidget* parent = nullptr);

    // The box's text in lower case.
    std::string Status() const;
    std::string StatusAtual() const;

    QLabel* Label1;
    QComboBox* cb_status;
};

}  // namespace pdv::startup
