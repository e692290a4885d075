<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en">
<context>
    <name>AlarmItem</name>
    <message>
        <source>Event</source>
        <translation>Incident</translation>
    </message>
</context>
<context>
    <name>Alarms</name>
    <message>
        <source>ALARMS</source>
        <translation>ALARMES</translation>
    </message>
    <message>
        <source>Acknowledge Alarm #%1</source>
        <translation>Confirmer le num. %1 d’alarme</translation>
    </message>
    <message>
        <source>List all active alarms. Tap on an alarm item to acknowledge it.</source>
        <translation>Liste de toutes les alarmes actives. Sélectionnez l’alarme souhaitée pour la valider.</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Cette fonction est désactivée</translation>
    </message>
</context>
<context>
    <name>AreYouSureDialog</name>
    <message>
        <source>Are you sure?</source>
        <translation>Merci de confirmer?</translation>
    </message>
</context>
<context>
    <name>DeviceInfo</name>
    <message>
        <source>Capabilities:</source>
        <translation>Capacités :</translation>
    </message>
    <message>
        <source>Device Info</source>
        <translation>Infos appareil</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Appareil :</translation>
    </message>
    <message>
        <source>F/W version:</source>
        <translation>Version F/W :</translation>
    </message>
    <message>
        <source>H/W version:</source>
        <translation>Version H/W :</translation>
    </message>
    <message>
        <source>Model:</source>
        <translation>Modèle :</translation>
    </message>
    <message>
        <source>Serial No:</source>
        <translation>N° de série :</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>FileDialog</name>
    <message>
        <source>ERROR</source>
        <translation>ERREUR</translation>
    </message>
    <message>
        <source>File selector: click on a file to load it. Click on a directory to show its contents. Directories are shown in bold font.</source>
        <translation>Sélection de fichier : cliquer sur un fichier pour le télécharger. Cliquer sur un répertoire pour afficher son contenu. Les répertoires sont affichés en gras.</translation>
    </message>
    <message>
        <source>Media not found</source>
        <translation>Périphérique introuvable</translation>
    </message>
</context>
<context>
    <name>FirmwareUpgrade</name>
    <message>
        <source>Load file</source>
        <translation>Charger le fichier</translation>
    </message>
    <message>
        <source>SELECT FILE</source>
        <translation>CHOISIR FICHIER</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Cette fonction est désactivée</translation>
    </message>
    <message>
        <source>unable to get stage</source>
        <translation>étape inconnue</translation>
    </message>
</context>
<context>
    <name>LanguageSelector</name>
    <message>
        <source>Change language to %1</source>
        <translation>Changer de langue en %1</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Select language for the front-panel LCD interface.</source>
        <translation>Sélectionnez la langue de l’affichage LCD</translation>
    </message>
</context>
<context>
    <name>LoadConfig</name>
    <message>
        <source>Load file </source>
        <translation>Charger le fichier </translation>
    </message>
    <message>
        <source>SELECT FILE</source>
        <translation>CHOISIR FICHIER</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Cette fonction est désactivée</translation>
    </message>
</context>
<context>
    <name>MainUI</name>
    <message>
        <source>HELP</source>
        <translation>Aide</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>ALARMS</source>
        <translation>ALARMES</translation>
    </message>
    <message>
        <source>BRIGHTNESS</source>
        <translation>LUMINOSITÉ</translation>
    </message>
    <message>
        <source>DEV.INFO</source>
        <translation>INF.APPAREIL</translation>
    </message>
    <message>
        <source>LANGUAGE</source>
        <translation>LANGUE</translation>
    </message>
    <message>
        <source>LOAD CONFIG</source>
        <translation>CHARG.CONFIG</translation>
    </message>
    <message>
        <source>MAIN MENU</source>
        <translation>MENU</translation>
    </message>
    <message>
        <source>METERING</source>
        <translation>MESURES</translation>
    </message>
    <message>
        <source>NETWORK</source>
        <translation>RÉSEAU</translation>
    </message>
    <message>
        <source>OUTLETS</source>
        <translation>SORTIES</translation>
    </message>
    <message>
        <source>Perform various system-level functions.</source>
        <translation>Exécuter différentes fonctions au niveau du système.</translation>
    </message>
    <message>
        <source>RESET</source>
        <translation>RÉINITIALISER</translation>
    </message>
    <message>
        <source>SAVE CONFIG</source>
        <translation>SAUV.CONFIG</translation>
    </message>
    <message>
        <source>SENSORS</source>
        <translation>CAPTEURS</translation>
    </message>
    <message>
        <source>SYSTEM</source>
        <translation>SYSTÈME</translation>
    </message>
    <message>
        <source>Tap on a menu item to activate it.</source>
        <translation>Sélectionnez un élément du menu pour l’activer.</translation>
    </message>
    <message>
        <source>UPDATE F/W</source>
        <translation>MISE À JOUR</translation>
    </message>
</context>
<context>
    <name>MonInfo</name>
    <message>
        <source>Act.Energy</source>
        <translation>Énergie act.</translation>
    </message>
    <message>
        <source>Act.Power</source>
        <translation>Puiss. act.</translation>
    </message>
    <message>
        <source>ActEn</source>
        <translation>ÉnAct</translation>
    </message>
    <message>
        <source>ActPwr</source>
        <translation>PAct</translation>
    </message>
    <message>
        <source>ApPwr</source>
        <translation>PApp</translation>
    </message>
    <message>
        <source>App.Power</source>
        <translation>Puiss. app.</translation>
    </message>
    <message>
        <source>Breaker</source>
        <translation>Disjoncteur</translation>
    </message>
    <message>
        <source>Brk</source>
        <translation>Disj</translation>
    </message>
    <message>
        <source>Curr</source>
        <translation>Cour</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Courant</translation>
    </message>
    <message>
        <source>Imbal.</source>
        <translation>Déséq.</translation>
    </message>
    <message>
        <source>Imbalance</source>
        <translation>Déséquilibre</translation>
    </message>
    <message>
        <source>LFreq</source>
        <translation>Fréq</translation>
    </message>
    <message>
        <source>Line.Freq</source>
        <translation>Fréq.réseau</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>PFact</source>
        <translation>FP</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Crête</translation>
    </message>
    <message>
        <source>Pwr.Factor</source>
        <translation>Facteur puiss.</translation>
    </message>
    <message>
        <source>RStat</source>
        <translation>ERel</translation>
    </message>
    <message>
        <source>Rel.Stat</source>
        <translation>État relais</translation>
    </message>
    <message>
        <source>VStat</source>
        <translation>ETens</translation>
    </message>
    <message>
        <source>VPres</source>
        <translation>PTens</translation>
    </message>
    <message>
        <source>Volt</source>
        <translation>Tens</translation>
    </message>
    <message>
        <source>Volt.Stat</source>
        <translation>État tension</translation>
    </message>
    <message>
        <source>Volt.Pres</source>
        <translation>Prés. tension</translation>
    </message>
    <message>
        <source>Voltage</source>
        <translation>Tension</translation>
    </message>
</context>
<context>
    <name>Monitors</name>
    <message>
        <source>BR.</source>
        <translation>CIR.</translation>
    </message>
    <message>
        <source>BRANCHES</source>
        <translation>CIRCUITS</translation>
    </message>
    <message>
        <source>PHASES</source>
        <translation>PHASES</translation>
    </message>
    <message>
        <source>PLUGS</source>
        <translation>FICHES</translation>
    </message>
    <message>
        <source>Tap on a Branch Circuit graph/item to view the corresponding sensors. Tap on the red icon to expand into the Outlets view for the selected Branch Circuit.</source>
        <translation>Sélectionnez le graphique ou l’élément d’un circuit pour afficher ses capteurs. Sélectionnez l’icône rouge pour afficher les sorties du circuit choisi.</translation>
    </message>
    <message>
        <source>Tap on a Plug graph/item to view the corresponding sensors. Tap on the red icon to expand into the Phases view for the selected plug.</source>
        <translation>Sélectionnez le graphique ou l’élément d’une fiche pour afficher ses capteurs. Sélectionnez l’icône rouge pour afficher les phases de la fiche choisie.</translation>
    </message>
    <message>
        <source>Tap on an Phase graph/item to view the corresponding sensors. Tap on the red icon to expand into the Branch Circuit view for the selected phase.</source>
        <translation>Sélectionnez le graphique ou l’élément d’une phase pour afficher ses capteurs. Sélectionnez l’icône rouge pour afficher les circuits de la phase choisie.</translation>
    </message>
</context>
<context>
    <name>NetConfig</name>
    <message>
        <source>Host name:</source>
        <translation>Nom d’hôte :</translation>
    </message>
    <message>
        <source>IPv4 DNS:</source>
        <translation>DNS IPv4 :</translation>
    </message>
    <message>
        <source>IPv4 address:</source>
        <translation>Adresse IPv4 :</translation>
    </message>
    <message>
        <source>IPv4 gateway:</source>
        <translation>Passerelle IPv4 :</translation>
    </message>
    <message>
        <source>IPv6 DNS:</source>
        <translation>DNS IPv6 :</translation>
    </message>
    <message>
        <source>IPv6 addresses:</source>
        <translation>Adresses IPv6 :</translation>
    </message>
    <message>
        <source>MAC address:</source>
        <translation>Adresse MAC :</translation>
    </message>
    <message>
        <source>Net Config</source>
        <translation>Config. réseau</translation>
    </message>
    <message>
        <source>WiFi IPv4 address:</source>
        <translation>Adresse IPv4 WiFi :</translation>
    </message>
    <message>
        <source>WiFi IPv4 gateway:</source>
        <translation>Passerelle IPv4 WiFi :</translation>
    </message>
    <message>
        <source>WiFi IPv6 addresses:</source>
        <translation>Adresses IPv6 WiFi :</translation>
    </message>
    <message>
        <source>WiFi MAC address:</source>
        <translation>Adresse MAC WiFi :</translation>
    </message>
</context>
<context>
    <name>NotImplemented</name>
    <message>
        <source>Not Implemented</source>
        <translation>Non disponible</translation>
    </message>
</context>
<context>
    <name>Outlets</name>
    <message>
        <source>OFF</source>
        <translation>ARRÊT</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>MARCHE</translation>
    </message>
    <message>
        <source>OUTL.</source>
        <translation>SORT.</translation>
    </message>
    <message>
        <source>OUTLETS</source>
        <translation>SORTIES</translation>
    </message>
    <message>
        <source>Tap on an outlet item to view the corresponding sensor readings. Tap on the on/off icon to turn the outlet on or off.</source>
        <translation>Sélectionnez une sortie pour afficher les mesures de ses capteurs. Sélectionnez l’icône marche/arrêt pour allumer ou éteindre la sortie.</translation>
    </message>
    <message>
        <source>This function is disabled
</source>
        <translation>Cette fonction est désactivée</translation>
    </message>
    <message>
        <source>Turn outlet </source>
        <translation>Commuter la sortie </translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Activating...</source>
        <translation>Activation en cours...</translation>
    </message>
    <message>
        <source>Activation failed</source>
        <translation>Échec de l’activation</translation>
    </message>
    <message>
        <source>BRANCH %1</source>
        <translation>CIRCUIT %1</translation>
    </message>
    <message>
        <source>Branch current exceeds CRITICAL threshold</source>
        <translation>Courant du circuit au-delà du seuil CRITIQUE</translation>
    </message>
    <message>
        <source>Branch current exceeds MAJOR threshold</source>
        <translation>Courant du circuit au-delà du seuil MAJEUR</translation>
    </message>
    <message>
        <source>Branch current exceeds MINOR threshold</source>
        <translation>Courant du circuit au-delà du seuil MINEUR</translation>
    </message>
    <message>
        <source>Brightness:</source>
        <translation>Luminosité :</translation>
    </message>
    <message>
        <source>Config loading failed</source>
        <translation>Échec du chargement de la configuration</translation>
    </message>
    <message>
        <source>Config saving failed</source>
        <translation>Échec de la sauvegarde de la configuration</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Anglais</translation>
    </message>
    <message>
        <source>Erasing</source>
        <translation>Effacement</translation>
    </message>
    <message>
        <source>Error retrieving data</source>
        <translation>Erreur de récupération des données</translation>
    </message>
    <message>
        <source>F/W upgrade in progress...</source>
        <translation>Mise à jour F/W en cours...</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>Mise à jour du firmware</translation>
    </message>
    <message>
        <source>Firmware already
up to date: upgrade anyway?</source>
        <translation>Firmware déjà
à jour : mettre à jour quand même ?</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Allemand</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Load Configuration</source>
        <translation>Charger la configuration</translation>
    </message>
    <message>
        <source>Loading Configuration</source>
        <translation>Chargement de la configuration</translation>
    </message>
    <message>
        <source>Loading Configuration...</source>
        <translation>Chargement de la configuration...</translation>
    </message>
    <message>
        <source>Media not found</source>
        <translation>Périphérique introuvable</translation>
    </message>
    <message>
        <source>OUTLET %1</source>
        <translation>SORTIE %1</translation>
    </message>
    <message>
        <source>PHASE %1</source>
        <translation>PHASE %1</translation>
    </message>
    <message>
        <source>PLUG %1</source>
        <translation>FICHE %1</translation>
    </message>
    <message>
        <source>Phase current exceeds CRITICAL threshold</source>
        <translation>Courant de phase au-delà du seuil CRITIQUE</translation>
    </message>
    <message>
        <source>Phase current exceeds MAJOR threshold</source>
        <translation>Courant de phase au-delà du seuil MAJEUR</translation>
    </message>
    <message>
        <source>Phase current exceeds MINOR threshold</source>
        <translation>Courant de phase au-delà du seuil MINEUR</translation>
    </message>
    <message>
        <source>Preparing for upgrade</source>
        <translation>Préparation de la mise à jour</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Préparation...</translation>
    </message>
    <message>
        <source>Rebooting...</source>
        <translation>Redémarrage en cours...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Reset Device</source>
        <translation>Réinitialisation de l’appareil</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>Restarting...</source>
        <translation>Redémarrage...</translation>
    </message>
    <message>
        <source>Retrieving data</source>
        <translation>Récupération des données en cours...</translation>
    </message>
    <message>
        <source>Retrieving data...</source>
        <translation>Récupération des données en cours...</translation>
    </message>
    <message>
        <source>Save Configuration</source>
        <translation>Sauvegarder la configuration</translation>
    </message>
    <message>
        <source>Saved as</source>
        <translation>Sauvegardé sous</translation>
    </message>
    <message>
        <source>Saving configuration...</source>
        <translation>Sauvegarde de la configuration...</translation>
    </message>
    <message>
        <source>Scanning media...</source>
        <translation>Analyse du périphérique...</translation>
    </message>
    <message>
        <source>Unexpected upgrade status</source>
        <translation>État de mise à jour inattendu</translation>
    </message>
    <message>
        <source>Upgrade failed</source>
        <translation>Échec de la mise à jour</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Écriture</translation>
    </message>
</context>
<context>
    <name>Resources</name>
    <message>
        <source>RESOURCES</source>
        <translation>RESSOURCES</translation>
    </message>
    <message>
        <source>Select a resource to view the corresponding sensors.</source>
        <translation>Sélectionnez une ressource pour afficher les capteurs correspondants.</translation>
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
        <translation>NON DÉFINI</translation>
    </message>
    <message>
        <source>Negative hysteresis</source>
        <translation>Hystérésis négative</translation>
    </message>
    <message>
        <source>Positive hysteresis</source>
        <translation>Hystérésis positive</translation>
    </message>
    <message>
        <source>Sensor Name</source>
        <translation>Nom du capteur</translation>
    </message>
    <message>
        <source>Sensor Number</source>
        <translation>Numéro du capteur</translation>
    </message>
    <message>
        <source>Thr.</source>
        <translation>Seuil</translation>
    </message>
</context>
<context>
    <name>Sensors</name>
    <message>
        <source>Sensor Info</source>
        <translation>Info capteur</translation>
    </message>
    <message>
        <source>Tap on a sensor item to view detailed information about it (including threshold and hysteresis values)</source>
        <translation>Sélectionnez un capteur pour afficher ses informations détaillées (y compris les valeurs seuils et d’hystérésis)</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Select a tab to view detailed info.</source>
        <translation>Sélectionnez un onglet pour afficher les informations détaillées</translation>
    </message>
</context>
<context>
    <name>YesNoDialog</name>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
</context>
</TS>
