// The document of a read-only information page (device information,
// network): centred rows of a small label over a value, each value escaped
// as text.
#pragma once

#include <QString>

#include "common/SaHpi.h"
#include "panel/data/hpi_session.h"

class InfoRows {
 public:
  // A row of `label` (translated already) over `value` (plain text); left
  // out when the value is empty.
  void add(const QString& label, const QString& value) { addHtml(label, value.toHtmlEscaped()); }
  // The same with a value that is HTML already.
  void addHtml(const QString& label, const QString& valueHtml);
  // The page: `head` (HTML) right after the centring, then the rows.
  QString html(const QString& head = QString()) const;

 private:
  QString m_rows;
};

// The text of a call that fills a text buffer: "ERROR" unless it answered
// SA_OK.
QString callText(SaErrorT rv, const SaHpiTextBufferT& text);
