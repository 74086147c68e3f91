<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>Albumcover</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>Alle Genres</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>Zugriff erlauben</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>Immer über allen Fenstern</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>Audiocodec und Format</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>Audiogeräte</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>Audio-Einstellungen</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>Automatisch sortieren aus</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>Automatisch nach Album/Titel sortieren</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>Automatisch nach Album/Titelnummer sortieren</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>Während der Wiedergabe keinen Bildschirmschoner starten</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>Konvertierung wird abgebrochen</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>Die Bildschirmschoner-Einstellung wurde geändert.</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>Chinesisch (vereinfacht)</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>Chinesisch (traditionell)</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Konvertieren</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>Alle konvertieren</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>Auswahl konvertieren</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>Ausgewählte Dateien konvertieren</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>Konvertiere Titel</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>Überblendzeit</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>DAC-Steuerung</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>DAC-Abtastrate nach der Abtastrate des Titels steuern</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>Standardformat</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>Löschen und in den Papierkorb</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>Aus der Wiedergabeliste löschen</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>Wiedergabeliste leeren, bevor ein ganzer Ordner oder eine Wiedergabeliste geöffnet wird</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>Metadaten aller ausgewählten Einträge bearbeiten?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>Alle bearbeiten</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>Tags der ausgewählten Dateien bearbeiten</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>Equalizer-Modus</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Ablage</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>Lese-/Schreibfehler</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>Dateien umbenennen</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>Dateien außerhalb des Ordners der CUE-Datei</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>Titel kürzer als in der CUE-Datei angegeben</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>Nicht geschriebene Titel</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>Die CUE-Datei enthält keine Titel.</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>Die CUE-Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>Der Ausgabeordner muss ein vollständiger Pfad sein.</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>Keine Datei ausgewählt.</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>Vorverstärkung beim Abspielen von DSD-Dateien</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>Formatkonverter</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>Lückenlose Wiedergabe</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>Albumcover ausblenden</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>Equalizer ausblenden</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>Vorn Converter ausblenden</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>Vorn Meta Editor ausblenden</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>Vorn Player ausblenden</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>iTunes-Wiedergabeliste importieren</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>Installieren Sie ein Mischpult-Programm wie pavucontrol.</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>Die Metadaten aller ausgewählten Einträge können ergänzt oder geändert werden. Auf langsamen Systemen dauert die Vorbereitung länger. Bitte einen Moment warten.</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Koreanisch</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>Tag-Editor</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>Metadaten</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>Weitere Informationen</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>Gleichzeitige Aufträge</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Nächster Titel</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>Nicht wiederholen</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>Kein Programm für die Audio-Einstellungen gefunden.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>Audio-Editor öffnen</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>Ausgabeordner</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>Format der Dateinamen</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>Ausgabeort und Dateiname</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>Oversampling-Filter</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>Oversampling-Bittiefe</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>Oversampling-Rate</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>Alle abspielen</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>Liste einmal abspielen</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Wiedergabe/Pause</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Wiedergabeliste</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>Bitte warten, bis die übrigen Konvertierungen beendet sind.</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>Bitte warten, bis die laufende Teilung beendet ist.</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Einstellungen ...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Vorheriger Titel</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>Programm beim Schließen des Fensters beenden</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>Vorn Player beenden</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>Beenden Sie das Programm erst, wenn die Tags geschrieben sind, damit keine Datei halb geschrieben zurückbleibt.</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>Wiedergabeliste aktualisieren</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>Fertige entfernen</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>Alle wiederholen</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>Einen wiederholen</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>Standardeinstellungen wiederherstellen</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>Wie die Quelldatei</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>Abtastformat</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>Ordnerzugriff</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>Im Ordner der Quelle speichern</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>Interpret suchen auf </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>Interpret im Shop suchen</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>Interpret auf Videoseite suchen</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>Interpret im Web suchen</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>Titel suchen auf </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>Titel im Shop suchen</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>Titel auf Videoseite suchen</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>Titel im Web suchen</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>Im Web suchen</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>Wählen Sie zuerst Dateien in der Musikliste aus.</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>Wählen Sie den Zielordner für die konvertierten Musikdateien.</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>Ausgewählte Titel</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>Als Standardformat festlegen</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>Albumcover einblenden</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>Equalizer einblenden</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>Vorn Converter einblenden</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>Vorn Meta Editor einblenden</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>Vorn Player einblenden</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>Zufallswiedergabe</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>Nach Album/Titel sortieren</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>Nach Album/Titelnummer sortieren</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>Nach Album/Titel sortieren</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>Nach Album/Titelnummer sortieren</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>Audio-Editor</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>Die SACD-ISO-Datei wird in einzelne Titel geteilt. Die Titeldateien werden im gewählten Ordner gespeichert.</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>Die CD-Datei wird in einzelne Titel geteilt. Die Titeldateien werden im gewählten Ordner gespeichert.</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>In einzelne Titel teilen</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>In einzelne DFF-Titel teilen</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>In einzelne DSF-Titel teilen</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>Standardgerät des Systems</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>Die Ordnerberechtigung konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>Die geänderte Sprache gilt nach einem Neustart des Programms.</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>Die Bildschirmschoner-Einstellung wurde geändert. Starten Sie Vorn Player neu, damit sie gilt.</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>Das Albumcover dieser Datei kann nicht geändert werden.</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>Die Tags konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>Die Teilung läuft noch.</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>Titel insgesamt</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Vorn Player-Hilfe</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Vorn Player-Handbuch</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player konnte diese Datei nicht lesen. Wählen Sie den Ordner mit Ihrer Musik oder die ganze Festplatte, damit die Dateien darin gelesen werden können.</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player schreibt gerade eine Datei neu.</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>Beschädigte Musikdatei. Bitte prüfen!</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>Fehler beim Initialisieren des Audiogeräts.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>Einstellungen ändern</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>Leiser</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>Alle Einträge löschen</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>Ausgewählte Einträge löschen</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>Möchten Sie das Format des Audioausgabegeräts ändern?</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>Wiedergabeliste exportieren</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>%1 Dateien in Folge existieren nicht. Die Wiedergabe wurde beendet.</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>Die Datei existiert nicht.</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>Wiedergabeliste importieren</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>Lauter</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>Weiter verwenden</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>Stummschaltung ein/aus</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>Meine Wiedergabeliste</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>Nicht mehr warnen</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>Nächste Musikdatei der Liste abspielen</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>Musikdatei abspielen oder neu starten</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>Vorherige Musikdatei der Liste abspielen</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>Bitte starten Sie das Programm neu.</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>10 Sekunden zurück</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>10 Sekunden vor</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>Aktuelle Position als A-Wiederholpunkt setzen</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>Aktuelle Position als B-Wiederholpunkt setzen</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>Wiederholung: alle, Liste einmal, ein Titel oder keine</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>Zufällig oder der Reihe nach</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>Die Datei kann nicht abgespielt werden.</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>Änderbar im Fenster von Vorn Converter.</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>Ihr Audioausgabegerät ist auf 16 Bit eingestellt. Stellen Sie für eine klare Wiedergabe 32 oder 24 Bit ein.</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>Bass</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>Bassverstärkung</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>Umgehen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>Equalizer</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>iTunes-Wiedergabeliste wird importiert.
Bitte einen Moment warten...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>SACD-ISO-RAW-Abbild wird eingebunden.
Bitte einen Moment warten..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>Vorschau (weniger Verzögerung)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>Tag-Editor</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>Aus Bilddatei hinzufügen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einsetzen</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Alle löschen</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>Löscht diesen Eintrag in allen ausgewählten Titeln.</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>Datei existiert nicht.</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>Playlist-Position</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>Die Tags aller ausgewählten Titel werden gelesen.</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>Ausgewählte Titel</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>Die Tags aller ausgewählten Titel werden gespeichert.</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>Die Tags des ausgewählten Titels werden gespeichert.</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor – mehrere Titel</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>Albuminterpret</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Komponist</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>Dirigenten</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>CD</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Verlag</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>Die Musikmediathek konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>Die Wiedergabelistendatei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>Die Wiedergabelistendatei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>Die ausgewählten Dateien in den Papierkorb verschieben?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>In den Papierkorb</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>Alle Einträge der Wiedergabeliste entfernen?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>Alle Einträge der Wiedergabeliste werden endgültig entfernt.</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>Wiedergabeliste öffnen...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>Wiedergabeliste hinzufügen...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>Wiedergabeliste sichern</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>Wiedergabeliste sichern unter...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>Titelinformationen kopieren</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>Wiedergabeliste kopieren</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>Albumcover kopieren</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>Wiedergabeliste zurücksetzen</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player konnte eine seiner Dateien nicht lesen oder sichern.</translation>
    </message>
</context>
</TS>
