#include "panel/ui/languages.h"

#include <QApplication>
#include <QDirIterator>
#include <QTranslator>

#include "client/amb_client.h"
#include "panel/data/hpi_session.h"

const KnownLanguage knownLanguages[3] = {
    {SAHPI_LANG_ENGLISH, "en", QT_TRANSLATE_NOOP("QObject", "English")},
    {SAHPI_LANG_FRENCH, "fr", QT_TRANSLATE_NOOP("QObject", "French")},
    {SAHPI_LANG_GERMAN, "de", QT_TRANSLATE_NOOP("QObject", "German")},
};

namespace {

// Made once and never destroyed, like the entries it holds: screens keep
// pointers to them until the program ends.
QVector<LanguageEntry*>& entries() {
  static auto* list = new QVector<LanguageEntry*>;
  return *list;
}

const LanguageEntry* g_current = nullptr;

const KnownLanguage* knownByCode(const QString& code) {
  for (const KnownLanguage& k : knownLanguages)
    if (code.compare(QLatin1String(k.code), Qt::CaseInsensitive) == 0) return &k;
  return nullptr;
}

const KnownLanguage* knownByHpi(SaHpiUint32T hpiLanguage) {
  for (const KnownLanguage& k : knownLanguages)
    if (k.hpiLanguage == hpiLanguage) return &k;
  return nullptr;
}

void initLanguages(QApplication*) {
  if (!entries().isEmpty()) return;
  QDirIterator files(QStringLiteral(":/translations/"), QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    if (!files.fileInfo().isFile()) continue;
    PANEL_DEBUG() << "Installing language " << path;
    auto* entry = new LanguageEntry;
    entry->code = path.mid(path.indexOf(QLatin1Char('_')) + 1).chopped(3);
    entry->translator = new QTranslator;
    entry->translator->load(path);
    // A catalogue without a row of the table keeps language 0, which the
    // controller never answers: it can be chosen but never followed.
    if (const KnownLanguage* known = knownByCode(entry->code)) {
      entry->hpiLanguage = known->hpiLanguage;
      entry->name = known->name;
    }
    entries().append(entry);
  }
  auto* english = new LanguageEntry;
  english->code = QStringLiteral("en");
  english->name = knownLanguages[0].name;
  english->hpiLanguage = SAHPI_LANG_ENGLISH;
  entries().append(english);
}

// Installs `lang`'s translator in place of the current one.
void switchTranslator(const LanguageEntry* lang) {
  if (g_current != nullptr && g_current->translator != nullptr) {
    PANEL_DEBUG() << "Removing translator for " << g_current->name;
    QCoreApplication::removeTranslator(g_current->translator);
  }
  if (lang->translator != nullptr) {
    PANEL_DEBUG() << "Installing translator for " << lang->name;
    QCoreApplication::installTranslator(lang->translator);
  }
  g_current = lang;
}

}  // namespace

const QVector<LanguageEntry*>& languages() { return entries(); }

const LanguageEntry* currentLanguage() { return g_current; }

int initializeLanguages(QApplication* app) {
  initLanguages(app);
  return syncLanguageFromController();
}

int syncLanguageFromController() {
  SaHpiUint32T sysLang = 0;
  if (HPI_CALL(ambHpiCurrentLanguageGet, &sysLang) != SA_OK) return -1;
  const KnownLanguage* known = knownByHpi(sysLang);
  const QString code = known != nullptr ? QString::fromLatin1(known->code) : QString();
  const LanguageEntry* found = nullptr;
  for (const LanguageEntry* entry : entries()) {
    if (entry->code == code) {
      found = entry;
      break;
    }
  }
  if (found == nullptr) {
    PANEL_DEBUG() << "Locale " << code << " not found!";
    return -1;
  }
  if (found == g_current) return 0;
  PANEL_DEBUG() << "Setting current language to " << known->name;
  switchTranslator(found);
  // The code just read, written back; the panel follows the controller
  // whatever the answer.
  const LanguageEntry* lang = found;
  HPI_CALL(ambHpiCurrentLanguageSet, lang->hpiLanguage);
  return 1;
}

bool setLanguage(const LanguageEntry* lang) {
  const SaErrorT rv = HPI_CALL(ambHpiCurrentLanguageSet, lang->hpiLanguage);
  if (rv == SA_OK) {
    switchTranslator(lang);
    return true;
  }
  // The controller keeps its language (it may lack the locale): so does
  // the panel, or it would show a language that the next return to the
  // main menu takes back.
  PANEL_DEBUG() << "Language " << lang->name << " refused by the controller (" << rv
                << "): following the controller's language";
  syncLanguageFromController();
  return false;
}
