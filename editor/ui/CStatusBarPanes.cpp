/*
 * Builds the status bar's labels once and afterwards changes only their texts. The constructor
 * adds a stretching message label and one label for each row of a constant table, and keeps the
 * latter in a map keyed by indicator id. The text functions look panes up in that map, and the
 * lock key update goes through the same setter. Texts are compared before they are set, so
 * repeated idle updates don't touch labels that already show the right text.
 */
#include "ui/CStatusBarPanes.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

#include "resources/ResourceIds.h"
#include "ui/LockKeys.h"

namespace {

struct CPaneDef {
  int nID;
  const char* pszWidest;   // the pane is as wide as this text
  const char* pszInitial;  // shown until first set
};

const CPaneDef kPanes[] = {
    {ID_INDICATOR_CONNECTION, "No Connection", "No Connection"},
    {ID_INDICATOR_ACCESS, "Read/Write", "Read/Write"},
    {ID_INDICATOR_CAPS, "CAP", ""},
    {ID_INDICATOR_NUM, "NUM", ""},
    {ID_INDICATOR_SCRL, "SCRL", ""},
};

}  // namespace

CStatusBarPanes::CStatusBarPanes(QStatusBar* pBar) : QObject(pBar), m_pBar(pBar) {
  // A normal (not permanent) widget: the bar's temporary message, the
  // prompt, covers it and uncovers it again when the prompt is cleared.
  m_pMessage = new QLabel(QString::fromLatin1(kReady), pBar);
  // Stretch 1 gives the message the width that the panes leave over.
  pBar->addWidget(m_pMessage, 1);
  for (const CPaneDef& def : kPanes) {
    auto* pLabel = new QLabel(QString::fromLatin1(def.pszInitial), pBar);
    pLabel->setFrameShape(QFrame::Panel);
    pLabel->setFrameShadow(QFrame::Sunken);
    pLabel->setAlignment(Qt::AlignCenter);
    // Frame and margin on both sides, plus 8 pixels: a frame of 1 and no margin give 2 * (1 + 0) +
    // 8 = 10.
    const int nMargin = 2 * (pLabel->frameWidth() + pLabel->margin()) + 8;
    pLabel->setMinimumWidth(
        QFontMetrics(pLabel->font()).horizontalAdvance(QString::fromLatin1(def.pszWidest)) +
        nMargin);
    pBar->addPermanentWidget(pLabel);
    m_panes[def.nID] = pLabel;
  }
}

void CStatusBarPanes::SetPaneText(int nIndicatorId, const QString& strText) {
  auto it = m_panes.find(nIndicatorId);
  if (it != m_panes.end() && it->second->text() != strText) it->second->setText(strText);
}

QString CStatusBarPanes::PaneText(int nIndicatorId) const {
  auto it = m_panes.find(nIndicatorId);
  return it == m_panes.end() ? QString() : it->second->text();
}

void CStatusBarPanes::UpdateLockPanes() {
  const std::optional<LockKeyStates> states = ReadLockKeyStates();
  if (!states) return;  // unknown: the panes stay empty
  const auto show = [](bool bOn, const char* text) {
    return bOn ? QString::fromLatin1(text) : QString();
  };
  SetPaneText(ID_INDICATOR_CAPS, show(states->bCaps, "CAP"));
  SetPaneText(ID_INDICATOR_NUM, show(states->bNum, "NUM"));
  SetPaneText(ID_INDICATOR_SCRL, show(states->bScroll, "SCRL"));
}

void CStatusBarPanes::SetIdleMessage(const QString& strText) {
  const QString shown = strText.isEmpty() ? QString::fromLatin1(kReady) : strText;
  if (m_pMessage->text() != shown) m_pMessage->setText(shown);
}

QString CStatusBarPanes::MessageText() const {
  const QString strPrompt = m_pBar->currentMessage();
  // currentMessage is empty when no temporary message is up; the label is then what shows.
  return strPrompt.isEmpty() ? m_pMessage->text() : strPrompt;
}
