<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AlarmItem</name>
    <message>
        <source>Event</source>
        <translation>Ereignis</translation>
    </message>
</context>
<context>
    <name>Alarms</name>
    <message>
        <source>ALARMS</source>
        <translation>ALARM</translation>
    </message>
    <message>
        <source>Acknowledge Alarm #%1</source>
        <translation>Alarm #%1 bestätigen</translation>
    </message>
    <message>
        <source>List all active alarms. Tap on an alarm item to acknowledge it.</source>
        <translation>Alle aktiven Alarme auflisten. Tippen Sie auf ein Alarmelement, um es zu bestätigen.</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Diese Funktion ist deaktiviert</translation>
    </message>
</context>
<context>
    <name>AreYouSureDialog</name>
    <message>
        <source>Are you sure?</source>
        <translation>Bitte bestätigen</translation>
    </message>
</context>
<context>
    <name>DeviceInfo</name>
    <message>
        <source>Capabilities:</source>
        <translation>Fähigkeiten:</translation>
    </message>
    <message>
        <source>Device Info</source>
        <translation>Geräteinfo</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>F/W version:</source>
        <translation>F/W-Version:</translation>
    </message>
    <message>
        <source>H/W version:</source>
        <translation>H/W-Version:</translation>
    </message>
    <message>
        <source>Model:</source>
        <translation>Modell:</translation>
    </message>
    <message>
        <source>Serial No:</source>
        <translation>Seriennummer:</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>ERROR</source>
        <translation>FEHLER</translation>
    </message>
    <message>
        <source>File selector: click on a file to load it. Click on a directory to show its contents. Directories are shown in bold font.</source>
        <translation>Dateiauswahl: Klicken Sie auf eine Datei, um sie zu laden. Klicken Sie auf ein Verzeichnis, um dessen Inhalt anzuzeigen. Verzeichnisse werden fett dargestellt.</translation>
    </message>
    <message>
        <source>Media not found</source>
        <translation>Medien nicht gefunden</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrade</name>
    <message>
        <source>Load file</source>
        <translation>Datei laden</translation>
    </message>
    <message>
        <source>SELECT FILE</source>
        <translation>DATEI WÄHLEN</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Diese Funktion ist deaktiviert</translation>
    </message>
    <message>
        <source>unable to get stage</source>
        <translation>Stufe nicht lesbar</translation>
    </message>
</context>
<context>
    <name>LanguageSelector</name>
    <message>
        <source>Change language to %1</source>
        <translation>Sprache auf %1 umstellen</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>SPRACHE</translation>
    </message>
    <message>
        <source>Select language for the front-panel LCD interface.</source>
        <translation>Wählen Sie die Sprache für das LCD-Interface</translation>
    </message>
</context>
<context>
    <name>LoadConfig</name>
    <message>
        <source>Load file </source>
        <translation>Datei laden </translation>
    </message>
    <message>
        <source>SELECT FILE</source>
        <translation>DATEI WÄHLEN</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Diese Funktion ist deaktiviert</translation>
    </message>
</context>
<context>
    <name>MainUI</name>
    <message>
        <source>HELP</source>
        <translation>HILFE</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>ALARMS</source>
        <translation>ALARM</translation>
    </message>
    <message>
        <source>BRIGHTNESS</source>
        <translation>HELLIGKEIT</translation>
    </message>
    <message>
        <source>DEV.INFO</source>
        <translation>GER.INFO</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>SPRACHE</translation>
    </message>
    <message>
        <source>LOAD CONFIG</source>
        <translation>KONF.LADEN</translation>
    </message>
    <message>
        <source>MAIN MENU</source>
        <translation>HAUPTMENÜ</translation>
    </message>
    <message>
        <source>METERING</source>
        <translation>MESSUNG</translation>
    </message>
    <message>
        <source>NETWORK</source>
        <translation>NETZWERK</translation>
    </message>
    <message>
        <source>OUTLETS</source>
        <translation>OUTLETS</translation>
    </message>
    <message>
        <source>Perform various system-level functions.</source>
        <translation>Ausführen verschiedener Funktionen auf Systemebene</translation>
    </message>
    <message>
        <source>RESET</source>
        <translation>RESET</translation>
    </message>
    <message>
        <source>SAVE CONFIG</source>
        <translation>KONF.SPEICHERN</translation>
    </message>
    <message>
        <source>SENSORS</source>
        <translation>SENSOREN</translation>
    </message>
    <message>
        <source>SYSTEM</source>
        <translation>SYSTEM</translation>
    </message>
    <message>
        <source>Tap on a menu item to activate it.</source>
        <translation>Tippen Sie auf einen Menüpunkt, um ihn zu aktivieren.</translation>
    </message>
    <message>
        <source>UPDATE F/W</source>
        <translation>F/W-UPDATE</translation>
    </message>
</context>
<context>
    <name>MonInfo</name>
    <message>
        <source>Act.Energy</source>
        <translation>Wirkenergie</translation>
    </message>
    <message>
        <source>Act.Power</source>
        <translation>Wirkleistung</translation>
    </message>
    <message>
        <source>ActEn</source>
        <translation>WEn</translation>
    </message>
    <message>
        <source>ActPwr</source>
        <translation>WLst</translation>
    </message>
    <message>
        <source>ApPwr</source>
        <translation>SLst</translation>
    </message>
    <message>
        <source>App.Power</source>
        <translation>Scheinleistung</translation>
    </message>
    <message>
        <source>Breaker</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source>Brk</source>
        <translation>Sich</translation>
    </message>
    <message>
        <source>Curr</source>
        <translation>Str</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Strom</translation>
    </message>
    <message>
        <source>Imbal.</source>
        <translation>Unsym.</translation>
    </message>
    <message>
        <source>Imbalance</source>
        <translation>Unsymmetrie</translation>
    </message>
    <message>
        <source>LFreq</source>
        <translation>Freq</translation>
    </message>
    <message>
        <source>Line.Freq</source>
        <translation>Netzfreq.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>PFact</source>
        <translation>LF</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Spitze</translation>
    </message>
    <message>
        <source>Pwr.Factor</source>
        <translation>Leistungsfaktor</translation>
    </message>
    <message>
        <source>RStat</source>
        <translation>RZust</translation>
    </message>
    <message>
        <source>Rel.Stat</source>
        <translation>Relaiszustand</translation>
    </message>
    <message>
        <source>VStat</source>
        <translation>SZust</translation>
    </message>
    <message>
        <source>VPres</source>
        <translation>SVorh</translation>
    </message>
    <message>
        <source>Volt</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>Volt.Stat</source>
        <translation>Spannungszustand</translation>
    </message>
    <message>
        <source>Volt.Pres</source>
        <translation>Spannung vorh.</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Spannung</translation>
    </message>
</context>
<context>
    <name>Monitors</name>
    <message>
        <source>BR.</source>
        <translation>ZW.</translation>
    </message>
    <message>
        <source>BRANCHES</source>
        <translation>ZWEIGE</translation>
    </message>
    <message>
        <source>PHASES</source>
        <translation>PHASEN</translation>
    </message>
    <message>
        <source>PLUGS</source>
        <translation>STECKER</translation>
    </message>
    <message>
        <source>Tap on a Branch Circuit graph/item to view the corresponding sensors. Tap on the red icon to expand into the Outlets view for the selected Branch Circuit.</source>
        <translation>Tippen Sie auf eine Stromkreis-Grafik oder ein Stromkreis-Element, um die zugehörigen Sensoren anzuzeigen. Tippen Sie auf das rote Symbol, um die Outlets des gewählten Stromkreises anzuzeigen.</translation>
    </message>
    <message>
        <source>Tap on a Plug graph/item to view the corresponding sensors. Tap on the red icon to expand into the Phases view for the selected plug.</source>
        <translation>Tippen Sie auf eine Stecker-Grafik oder ein Stecker-Element, um die zugehörigen Sensoren anzuzeigen. Tippen Sie auf das rote Symbol, um die Phasen des gewählten Steckers anzuzeigen.</translation>
    </message>
    <message>
        <source>Tap on an Phase graph/item to view the corresponding sensors. Tap on the red icon to expand into the Branch Circuit view for the selected phase.</source>
        <translation>Tippen Sie auf eine Phasen-Grafik oder ein Phasen-Element, um die zugehörigen Sensoren anzuzeigen. Tippen Sie auf das rote Symbol, um die Stromkreise der gewählten Phase anzuzeigen.</translation>
    </message>
</context>
<context>
    <name>NetConfig</name>
    <message>
        <source>Host name:</source>
        <translation>Hostname:</translation>
    </message>
    <message>
        <source>IPv4 DNS:</source>
        <translation>IPv4-DNS:</translation>
    </message>
    <message>
        <source>IPv4 address:</source>
        <translation>IPv4-Adresse:</translation>
    </message>
    <message>
        <source>IPv4 gateway:</source>
        <translation>IPv4-Gateway:</translation>
    </message>
    <message>
        <source>IPv6 DNS:</source>
        <translation>IPv6-DNS:</translation>
    </message>
    <message>
        <source>IPv6 addresses:</source>
        <translation>IPv6-Adressen:</translation>
    </message>
    <message>
        <source>MAC address:</source>
        <translation>MAC-Adresse:</translation>
    </message>
    <message>
        <source>Net Config</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>WiFi IPv4 address:</source>
        <translation>WiFi-IPv4-Adresse:</translation>
    </message>
    <message>
        <source>WiFi IPv4 gateway:</source>
        <translation>WiFi-IPv4-Gateway:</translation>
    </message>
    <message>
        <source>WiFi IPv6 addresses:</source>
        <translation>WiFi-IPv6-Adressen:</translation>
    </message>
    <message>
        <source>WiFi MAC address:</source>
        <translation>WiFi-MAC-Adresse:</translation>
    </message>
</context>
<context>
    <name>NotImplemented</name>
    <message>
        <source>Not Implemented</source>
        <translation>Nicht verfügbar</translation>
    </message>
</context>
<context>
    <name>Outlets</name>
    <message>
        <source>OFF</source>
        <translation>AUS</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>EIN</translation>
    </message>
    <message>
        <source>OUTL.</source>
        <translation>OUTL.</translation>
    </message>
    <message>
        <source>OUTLETS</source>
        <translation>OUTLETS</translation>
    </message>
    <message>
        <source>Tap on an outlet item to view the corresponding sensor readings. Tap on the on/off icon to turn the outlet on or off.</source>
        <translation>Tippen Sie auf ein Outlet, um die zugehörigen Sensorwerte anzuzeigen. Tippen Sie auf das Ein/Aus-Symbol, um das Outlet ein- oder auszuschalten.</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Diese Funktion ist deaktiviert</translation>
    </message>
    <message>
        <source>Turn outlet </source>
        <translation>Outlet schalten </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Activating...</source>
        <translation>Aktivierung...</translation>
    </message>
    <message>
        <source>Activation failed</source>
        <translation>Aktivierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>BRANCH %1</source>
        <translation>ZWEIG %1</translation>
    </message>
    <message>
        <source>Branch current exceeds CRITICAL threshold</source>
        <translation>Zweigstrom über KRITISCHER Schwelle</translation>
    </message>
    <message>
        <source>Branch current exceeds MAJOR threshold</source>
        <translation>Zweigstrom über HOHER Schwelle</translation>
    </message>
    <message>
        <source>Branch current exceeds MINOR threshold</source>
        <translation>Zweigstrom über NIEDRIGER Schwelle</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Helligkeit:</translation>
    </message>
    <message>
        <source>Config loading failed</source>
        <translation>Laden der Konfiguration fehlgeschlagen</translation>
    </message>
    <message>
        <source>Config saving failed</source>
        <translation>Speichern der Konfiguration fehlgeschlagen</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Erasing</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Error retrieving data</source>
        <translation>Fehler beim Abrufen der Daten</translation>
    </message>
    <message>
        <source>F/W upgrade in progress...</source>
        <translation>F/W-Update läuft...</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>Firmware-Update</translation>
    </message>
    <message>
        <source>Firmware already
up to date: upgrade anyway?</source>
        <translation>Firmware bereits
aktuell: trotzdem aktualisieren?</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsche</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Load Configuration</source>
        <translation>Konfiguration laden</translation>
    </message>
    <message>
        <source>Loading Configuration</source>
        <translation>Konfiguration wird geladen</translation>
    </message>
    <message>
        <source>Loading Configuration...</source>
        <translation>Konfiguration wird geladen...</translation>
    </message>
    <message>
        <source>Media not found</source>
        <translation>Medien nicht gefunden</translation>
    </message>
    <message>
        <source>OUTLET %1</source>
        <translation>OUTLET %1</translation>
    </message>
    <message>
        <source>PHASE %1</source>
        <translation>PHASE %1</translation>
    </message>
    <message>
        <source>PLUG %1</source>
        <translation>STECKER %1</translation>
    </message>
    <message>
        <source>Phase current exceeds CRITICAL threshold</source>
        <translation>Phasenstrom über KRITISCHER Schwelle</translation>
    </message>
    <message>
        <source>Phase current exceeds MAJOR threshold</source>
        <translation>Phasenstrom über HOHER Schwelle</translation>
    </message>
    <message>
        <source>Phase current exceeds MINOR threshold</source>
        <translation>Phasenstrom über NIEDRIGER Schwelle</translation>
    </message>
    <message>
        <source>Preparing for upgrade</source>
        <translation>Update wird vorbereitet</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Vorbereitung...</translation>
    </message>
    <message>
        <source>Rebooting...</source>
        <translation>Neustart...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Reset Device</source>
        <translation>Reset Gerät</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Neustart</translation>
    </message>
    <message>
        <source>Restarting...</source>
        <translation>Wird neu gestartet...</translation>
    </message>
    <message>
        <source>Retrieving data</source>
        <translation>Daten werden abgerufen…</translation>
    </message>
    <message>
        <source>Retrieving data...</source>
        <translation>Daten werden abgerufen…</translation>
    </message>
    <message>
        <source>Save Configuration</source>
        <translation>Konfiguration speichern</translation>
    </message>
    <message>
        <source>Saved as</source>
        <translation>Gespeichert als</translation>
    </message>
    <message>
        <source>Saving configuration...</source>
        <translation>Konfiguration wird gespeichert...</translation>
    </message>
    <message>
        <source>Scanning media...</source>
        <translation>Medium wird durchsucht...</translation>
    </message>
    <message>
        <source>Unexpected upgrade status</source>
        <translation>Unerwarteter Update-Status</translation>
    </message>
    <message>
        <source>Upgrade failed</source>
        <translation>Update fehlgeschlagen</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Schreiben</translation>
    </message>
</context>
<context>
    <name>Resources</name>
    <message>
        <source>RESOURCES</source>
        <translation>Ressourcen</translation>
    </message>
    <message>
        <source>Select a resource to view the corresponding sensors.</source>
        <translation>Wählen Sie eine Ressource aus, um die entsprechenden Sensoren anzuzeigen.</translation>
    </message>
</context>
<context>
    <name>SensorInfo</name>
    <message>
        <source>Hyst.</source>
        <translation>Hyst.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>NOT DEFINED</source>
        <translation>NICHT DEFINIERT</translation>
    </message>
    <message>
        <source>Negative hysteresis</source>
        <translation>Negative Hysterese</translation>
    </message>
    <message>
        <source>Positive hysteresis</source>
        <translation>Positive Hysterese</translation>
    </message>
    <message>
        <source>Sensor Name</source>
        <translation>Sensorname</translation>
    </message>
    <message>
        <source>Sensor Number</source>
        <translation>Sensornummer</translation>
    </message>
    <message>
        <source>Thr.</source>
        <translation>Schw.</translation>
    </message>
</context>
<context>
    <name>Sensors</name>
    <message>
        <source>Sensor Info</source>
        <translation>Sensor Info</translation>
    </message>
    <message>
        <source>Tap on a sensor item to view detailed information about it (including threshold and hysteresis values)</source>
        <translation>Tippen Sie auf ein Sensorelement, um die Detailansicht zu öffnen (einschließlich Schwellen- und Hysterese-Werten)</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Select a tab to view detailed info.</source>
        <translation>Auswahl um Detailinfo anzuzeigen.</translation>
    </message>
</context>
<context>
    <name>YesNoDialog</name>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
</TS>
