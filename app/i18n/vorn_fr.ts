<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>Pochette</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>Tous les genres</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>Autoriser l'accès</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>Toujours au premier plan</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>Codec audio et format</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>Périphériques audio</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>Réglages audio</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>Tri automatique désactivé</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>Tri automatique par album/titre</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>Tri automatique par album/piste</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>Empêcher l'économiseur d'écran pendant la lecture</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>Annulation de la conversion</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>Le réglage de l'économiseur d'écran a changé.</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>Chinois (simplifié)</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>Chinois (traditionnel)</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>Choisir le dossier</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>Commandes</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>Tout convertir</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>Convertir la sélection</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>Convertir les fichiers choisis</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>Conversion du morceau</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>Durée du fondu enchaîné</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>Mode de contrôle du DAC</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>Fréquence du DAC réglée sur celle du morceau</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>Format par défaut</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>Supprimer et mettre à la corbeille</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>Supprimer de la liste de lecture</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>Vider la liste avant d'ouvrir un dossier entier ou une liste de lecture</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>Modifier les métadonnées de tous les éléments sélectionnés ?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>Tout modifier</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>Modifier les tags des fichiers choisis</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Anglais</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>Mode égaliseur</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>Erreur de lecture/écriture</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>Renommer les fichiers</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>Fichiers hors du dossier de la feuille CUE</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>Pistes plus courtes que ne l&apos;indique la feuille CUE</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>Pistes non écrites</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>La feuille CUE ne contient aucune piste.</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>La feuille CUE ne peut pas être lue.</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>Le dossier de sortie doit être un chemin complet.</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>Aucun fichier sélectionné.</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>Pré-gain forcé pour la lecture des fichiers DSD</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>Convertisseur de format</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>Lecture sans blanc</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Allemand</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>Masquer la pochette</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>Masquer l'égaliseur</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>Masquer Vorn Converter</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>Masquer Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>Masquer Vorn Player</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>Importer la liste iTunes</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>Installez un mélangeur tel que pavucontrol.</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>Les métadonnées de tous les éléments sélectionnés peuvent être ajoutées ou modifiées. Sur un système lent, la préparation peut être plus longue. Veuillez patienter.</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japonais</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Coréen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>Éditeur de métadonnées</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>Métadonnées</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>En savoir plus</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>Tâches simultanées</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Muet</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>Ne pas répéter</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>Aucun programme de réglages audio n'a été trouvé.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>Ouvrir l’éditeur audio</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Sortie</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>Dossier de sortie</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>Format des noms de fichier</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>Emplacement de sortie et nom de fichier</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>Filtre de suréchantillonnage</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>Résolution de suréchantillonnage</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>Fréquence de suréchantillonnage</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>Tout lire</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>Lire la liste une fois</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Lecture/Pause</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Liste de lecture</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>Veuillez attendre la fin des conversions en cours.</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>Veuillez attendre la fin du découpage en cours.</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Préférences</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Préférences...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Précédent</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>Quitter l'application à la fermeture de la fenêtre</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>Quitter Vorn Player</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>Quittez à nouveau lorsque les tags auront été écrits, pour qu'aucun fichier ne reste à moitié écrit.</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>Actualiser la liste</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Retirer</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Tout retirer</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>Retirer les terminés</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>Tout répéter</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>Répéter un morceau</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>Rétablir les réglages par défaut</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>Comme le fichier source</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>Format d’échantillonnage</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>Autorisation d'accès au dossier</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>Enregistrer dans le dossier de la source</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>Rechercher l’artiste sur </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>Chercher l'artiste en boutique</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>Chercher l'artiste sur un site vidéo</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>Chercher l'artiste sur le Web</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>Rechercher le titre sur </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>Chercher le titre en boutique</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>Chercher le titre sur un site vidéo</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>Chercher le titre sur le Web</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>Rechercher sur le Web</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>secondes</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>Sélectionnez d’abord un ou plusieurs fichiers dans la liste.</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>Choisissez le dossier de destination des fichiers convertis.</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>Morceaux sélectionnés</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>Définir comme format par défaut</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>Afficher la pochette</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>Afficher l'égaliseur</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>Afficher Vorn Converter</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>Afficher Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>Afficher Vorn Player</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>Lecture aléatoire</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>Trier par album/titre</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>Trier par album/piste</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>Trier par album/titre</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>Trier par album/piste</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>Éditeur audio</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Espagnol</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>Découpage du fichier ISO SACD en pistes. Les fichiers des pistes sont enregistrés dans le dossier choisi.</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>Découpage du fichier CD en pistes. Les fichiers des pistes sont enregistrés dans le dossier choisi.</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>Découper en pistes</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>Découper en pistes DFF</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>Découper en pistes DSF</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>Périphérique par défaut du système</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>L'autorisation du dossier n'a pas pu être enregistrée.</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>Le changement de langue prend effet au prochain démarrage du programme.</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>Le réglage de l'économiseur d'écran a été modifié. Redémarrez Vorn Player pour l'appliquer.</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>La pochette de ce fichier ne peut pas être modifiée.</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>Les tags n’ont pas pu être enregistrés.</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>Le découpage est encore en cours.</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>Total des morceaux</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Aide de Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Manuel de Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player n'a pas pu lire ce fichier. Choisissez le dossier qui contient votre musique, ou le disque entier, pour que ses fichiers puissent être lus.</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player est en train de réécrire un fichier.</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenêtre</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>Fichier musical endommagé. Veuillez vérifier !</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>Erreur d'initialisation du périphérique audio.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>Modifier les réglages</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>Baisser le volume</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>Supprimer tous les éléments</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>Supprimer les éléments sélectionnés</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>Voulez-vous changer le format du périphérique de sortie audio ?</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>Exporter la liste de lecture</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>%1 fichiers à la suite n’existent pas. La lecture est arrêtée.</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>Le fichier n'existe pas.</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>Importer une liste de lecture</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>Augmenter le volume</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>Continuer ainsi</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>Activer ou couper le son</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>Ma liste de lecture</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>Ne plus avertir</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>Lire le fichier suivant de la liste</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>Lire ou relancer le fichier</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>Lire le fichier précédent de la liste</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>Veuillez redémarrer l'application.</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>Reculer de 10 secondes</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>Avancer de 10 secondes</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>Définir la position actuelle comme point A</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>Définir la position actuelle comme point B</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>Mode de répétition : tout, la liste une fois, un seul titre ou aucun</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>Basculer entre aléatoire et ordre de la liste</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>Le fichier ne peut pas être lu.</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>Modifiable dans la fenêtre de Vorn Converter.</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>Votre périphérique de sortie audio est en mode 16 bits. Réglez-le sur 32 ou 24 bits pour une lecture nette.</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>Basses</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>Amplification des basses</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>Contourner</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>Égaliseur</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>Importation de la liste de lecture iTunes.
Veuillez patienter...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>Montage de l'image SACD ISO RAW.
Veuillez patienter..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>Pré</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>Aperçu (moins de délai)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>Éditeur de tags</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>Ajouter depuis un fichier image</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Couper</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Coller</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Tout supprimer</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>Supprime cette étiquette de tous les morceaux sélectionnés.</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>Le fichier n’existe pas.</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>Position dans la liste</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>Lecture des étiquettes des morceaux sélectionnés.</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>Éléments sélectionnés</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>Mise à jour des étiquettes des morceaux sélectionnés.</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>Mise à jour des étiquettes du morceau sélectionné.</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor – plusieurs morceaux</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>Artiste de l’album</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Artiste</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Commentaires</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Compositeur</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>Chefs d’orchestre</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Disque</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Éditeur</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titre</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Piste</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Année</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>La bibliothèque musicale n’a pas pu être lue.</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>Le fichier de liste de lecture n’a pas pu être lu.</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>Le fichier de liste de lecture n’a pas pu être écrit.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 de plus</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>Placer les fichiers sélectionnés dans la corbeille ?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Placer dans la corbeille</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>Supprimer tous les éléments de la liste de lecture ?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>Tous les éléments de la liste de lecture seront supprimés définitivement.</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Ouvrir...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>Ouvrir une liste de lecture...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>Ajouter une liste de lecture...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>Enregistrer la liste de lecture</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>Enregistrer la liste de lecture sous...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Édition</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>Copier les informations du morceau</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>Copier la liste de lecture</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>Copier la pochette</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Tout sélectionner</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>Rétablir la liste de lecture</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player n’a pas pu lire ou enregistrer l’un de ses fichiers.</translation>
    </message>
</context>
</TS>
