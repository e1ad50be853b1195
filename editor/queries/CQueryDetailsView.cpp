#include "queries/CQueryDetailsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "resources/ResourceIds.h"
#include "resources/Resources.h"

static void AddTitle(QWidget* pForm, int nIconId, const char* objectName) {
  pForm->setObjectName(QString::fromLatin1(objectName));
  auto* pLayout = new QVBoxLayout(pForm);
  auto* pTitle = new QLabel(pForm);
  pTitle->setPixmap(LoadIconPixmap(nIconId));
  pLayout->addWidget(pTitle);
  pLayout->addStretch();
}

CQueryDetailsView::CQueryDetailsView(QWidget* pParent) : QWidget(pParent) {
  AddTitle(this, IDI_QUERY_TITLE, "simpleQueryForm");
}

CAdvQueryDetailsView::CAdvQueryDetailsView(QWidget* pParent) : QWidget(pParent) {
  AddTitle(this, IDI_ADV_QUERY_TITLE, "advancedQueryForm");
}
