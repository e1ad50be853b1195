// Answers a modal window from inside the code that opens it: the step runs
// from the event loop once a modal widget is active (polling for at most
// ten seconds), and the test learns whether it ran.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace session_ui_test {

class ModalDriver {
 public:
  // Arms one step; call before the code that opens the modal window.
  void WhenModal(std::function<void(QWidget*)> step) {
    m_pRan = std::make_shared<bool>(false);
    Poll(std::move(step), m_pRan, QDeadlineTimer(10000));
  }
  bool Ran() const { return m_pRan && *m_pRan; }

 private:
  // The polling state is shared, not this object's, so that a step that
  // never finds its window cannot outlive the test that armed it badly.
  static void Poll(std::function<void(QWidget*)> step, std::shared_ptr<bool> ran,
                   QDeadlineTimer deadline) {
    QTimer::singleShot(10, [step = std::move(step), ran, deadline]() mutable {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        *ran = true;
        step(modal);
      } else if (!deadline.hasExpired()) {
        Poll(std::move(step), ran, deadline);
      }
    });
  }

  std::shared_ptr<bool> m_pRan;
};

}  // namespace session_ui_test
