/*
 * Branches on each notice's kind: kReport goes through CErrorHandler, any other kind becomes an
 * exclamation message box.
 */
#include "browser/EditNotices.h"

#include "session/CErrorHandler.h"
#include "ui/CMessageHelper.h"

void ShowNotices(const CEditNotices& notices) {
  for (const CEditNotice& notice : notices) {
    if (notice.eKind == CEditNotice::kReport)
      CErrorHandler(notice.strText, VORN_S_OK, 0, eErrError).Report(0);
    else
      CMessageHelper::Show(notice.strText, eMsgExclamation);
  }
}
