/*
 * Gathers rows as HTML in one string and wraps them in the page's centring and font when asked.
 */
#include "panel/ui/screens/info_rows.h"

#include "panel/data/latin1_text.h"

void InfoRows::addHtml(const QString& label, const QString& valueHtml) {
  // The label goes with its empty value, so no heading stands alone.
  if (valueHtml.isEmpty()) return;
  m_rows += QStringLiteral("<p><font size=5>") + label + QStringLiteral("</font><br>") + valueHtml +
            QStringLiteral("</p>");
}

QString InfoRows::html(const QString& head) const {
  return QStringLiteral("<center>") + head +
         QStringLiteral("<span style=\"font-size:22pt;font-family:Oswald Regular;\">") + m_rows +
         QStringLiteral("</span></center>");
}

QString callText(SaErrorT rv, const SaHpiTextBufferT& text) {
  return rv == SA_OK ? latin1Text(text) : QStringLiteral("ERROR");
}
