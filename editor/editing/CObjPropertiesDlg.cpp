/*
 * Shows who last changed an object and when. The constructor first copies all texts into the
 * public members, then builds the widgets from them, so the dialog does not use the record
 * afterwards. Name, class and time come from the row; the administrator and the client are asked
 * of the object handle. Nothing can be edited, and the texts are not updated while the dialog is
 * open.
 */
#include "editing/CObjPropertiesDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "editing/ObjectRowData.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"

namespace {

// Takes the getter as a parameter, so one function serves both modifier texts. A null object, a
// failed call and a null text all give an empty string, which shows as an empty box. The text is
// copied at once and is not freed here.
QString ObjectText(VORNSTATUS (*get)(HVORNOBJ, const char**), HVORNOBJ object) {
  const char* text = nullptr;
  return object && get(object, &text) >= 0 && text ? QString::fromUtf8(text) : QString();
}

// The object name identifies the box to code that looks it up and is not shown to the user.
QLineEdit* ReadOnlyEdit(const QString& text, const char* objectName, QWidget* pParent) {
  auto* pEdit = new QLineEdit(text, pParent);
  pEdit->setReadOnly(true);
  pEdit->setObjectName(QString::fromLatin1(objectName));
  return pEdit;
}

// Makes the box wide enough for its text and for the widest text of that
// form (sample), frame and margins included.
void FitText(QLineEdit* pEdit, const QString& sample) {
  const QFontMetrics metrics(pEdit->font());
  // The wider of the two texts counts, so a text longer than the sample still fits.
  const int textWidth =
      std::max(metrics.horizontalAdvance(pEdit->text()), metrics.horizontalAdvance(sample));
  QStyleOptionFrame option;
  option.initFrom(pEdit);
  option.lineWidth = pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, pEdit);
  const QMargins margins = pEdit->textMargins();
  const int kTextSideMargin = 2;  // QLineEdit's own, on each side of the text
  // Adds up the inner width: a text of 150 and a sample of 160 pixels without text margins give
  // 160 + 2 * 2 + 1 = 165, before the style adds its frame.
  const QSize contents(textWidth + margins.left() + margins.right() + 2 * kTextSideMargin + 1,
                       metrics.height());
  // The style knows how much its frame adds to the contents. Only a minimum is set, so the layout
  // may still widen the box.
  pEdit->setMinimumWidth(
      pEdit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, pEdit).width());
}

}  // namespace

// The initializers read the record once; a handle that is null leaves the two modifier texts empty
// without stopping the dialog.
CObjPropertiesDlg::CObjPropertiesDlg(const ObjectRowData& record, QWidget* pParent)
    : QDialog(pParent),
      m_strNameText(record.m_strObjName),
      m_strClassText(record.m_strObjClass),
      m_strTimeText(ModificationTimeText(record.m_tModified)),
      m_strModifier(ObjectText(VORNObjGetLastModifier, record.m_hObject)),
      m_strModifierHost(ObjectText(VORNObjGetLastModifierHost, record.m_hObject)) {
  setWindowTitle(QStringLiteral("Object Properties"));
  setObjectName(QStringLiteral("objectPropertiesDialog"));
  auto* pLayout = new QVBoxLayout(this);
  auto* pTop = new QHBoxLayout;
  auto* pIcon = new QLabel(this);
  pIcon->setPixmap(LoadIconPixmap(IDI_TABLES));
  pTop->addWidget(pIcon, 0, Qt::AlignTop);
  auto* pNames = new QFormLayout;
  // addRow() makes the box the buddy of its label, so the letter after "&" moves the focus there
  // and the text can be selected and copied.
  pNames->addRow(QStringLiteral("&Name:"), ReadOnlyEdit(m_strNameText, "name", this));
  pNames->addRow(QStringLiteral("&Class:"), ReadOnlyEdit(m_strClassText, "class", this));
  pTop->addLayout(pNames);
  pLayout->addLayout(pTop);
  auto* pGroup = new QGroupBox(QStringLiteral("&Last Modified:"), this);
  auto* pModified = new QFormLayout(pGroup);
  QLineEdit* pTime = ReadOnlyEdit(m_strTimeText, "time", this);
  // Called after the box got its text, because FitText() measures the text it finds there.
  FitText(pTime, QStringLiteral("Wed May 28 00:00:00 0000"));  // the widest 24-character time
  pModified->addRow(QStringLiteral("&Time:"), pTime);
  pModified->addRow(QStringLiteral("&Administrator:"),
                    ReadOnlyEdit(m_strModifier, "administrator", this));
  pModified->addRow(QStringLiteral("&GUI Client:"),
                    ReadOnlyEdit(m_strModifierHost, "client", this));
  pLayout->addWidget(pGroup);
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  pButtons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
  pButtons->button(QDialogButtonBox::Close)->setDefault(true);
  // A Close button has the reject role, so its click arrives as rejected(). It is tied to accept()
  // here: the button ends exec() with Accepted, while Escape still gives Rejected.
  connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::accept);
  pLayout->addWidget(pButtons);
}
