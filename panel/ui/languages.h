// The front panel's languages: one per embedded catalogue
// (":/translations/fennick_XX.qm"), then English, which is the source text.
// The panel's language is the controller's: a switch here is stored there,
// and a change made there is followed on the way back to the main menu.
#pragma once

#include <QString>
#include <QVector>

#include "common/SaHpi.h"

class QApplication;
class QTranslator;

struct KnownLanguage {
  SaHpiUint32T hpiLanguage;
  const char* code;
  const char* name;  // English, translated in the context QObject
};
extern const KnownLanguage knownLanguages[3];

struct LanguageEntry {
  QTranslator* translator = nullptr;  // none for English
  QString code;
  const char* name = "";
  SaHpiUint32T hpiLanguage = 0;
};

// The languages offered, in resource-directory order, English last.
const QVector<LanguageEntry*>& languages();
// The entry whose translator is installed; null before the first switch.
const LanguageEntry* currentLanguage();

// Builds the list (once) and follows the controller's language: the result
// of syncLanguageFromController.
int initializeLanguages(QApplication* app);
// -1 on failure, 0 when the panel already uses the controller's language, 1
// when it switched.
int syncLanguageFromController();
// Installs `entry`'s translator in place of the current one and stores its
// language in the controller. When the controller refuses it, the panel
// goes back to the language the controller reports, and the result is
// false.
bool setLanguage(const LanguageEntry* entry);
