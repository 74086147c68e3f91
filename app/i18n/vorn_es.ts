<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Localizable</name>
    <message>
        <source>Album Art</source>
        <translation>Portada</translation>
    </message>
    <message>
        <source>All Genre</source>
        <translation>Todos los géneros</translation>
    </message>
    <message>
        <source>Allow Permission</source>
        <translation>Permitir acceso</translation>
    </message>
    <message>
        <source>Always on top of all windows</source>
        <translation>Siempre encima de todas las ventanas</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Aplicación</translation>
    </message>
    <message>
        <source>Audio Codec &amp; Format</source>
        <translation>Códec de audio y formato</translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation>Dispositivos de audio</translation>
    </message>
    <message>
        <source>Audio MIDI Setup</source>
        <translation>Ajustes de audio</translation>
    </message>
    <message>
        <source>Auto Sort Off</source>
        <translation>Orden automático desactivado</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Title</source>
        <translation>Orden automático por álbum/título</translation>
    </message>
    <message>
        <source>Auto Sort by Album/Track</source>
        <translation>Orden automático por álbum/pista</translation>
    </message>
    <message>
        <source>Avoid entering screen saver mode during music playback</source>
        <translation>Evitar el salvapantallas durante la reproducción</translation>
    </message>
    <message>
        <source>Canceling conversion job</source>
        <translation>Cancelando la conversión</translation>
    </message>
    <message>
        <source>Changed entering screen saver mode setting.</source>
        <translation>Se cambió el ajuste del salvapantallas.</translation>
    </message>
    <message>
        <source>Chinese (Simplified)</source>
        <translation>Chino (simplificado)</translation>
    </message>
    <message>
        <source>Chinese (Traditional)</source>
        <translation>Chino (tradicional)</translation>
    </message>
    <message>
        <source>Choose Output Directory</source>
        <translation>Elegir carpeta de destino</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Controls</source>
        <translation>Controles</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Convert All</source>
        <translation>Convertir todo</translation>
    </message>
    <message>
        <source>Convert Selected</source>
        <translation>Convertir selección</translation>
    </message>
    <message>
        <source>Convert Selected Files</source>
        <translation>Convertir los archivos seleccionados</translation>
    </message>
    <message>
        <source>Converting Song</source>
        <translation>Convirtiendo canción</translation>
    </message>
    <message>
        <source>Cross Fade Time</source>
        <translation>Tiempo de fundido</translation>
    </message>
    <message>
        <source>DAC Control Mode</source>
        <translation>Modo de control del DAC</translation>
    </message>
    <message>
        <source>DAC sample rate control by song's sample rate</source>
        <translation>Frecuencia del DAC según la frecuencia de la canción</translation>
    </message>
    <message>
        <source>Default Format</source>
        <translation>Formato predeterminado</translation>
    </message>
    <message>
        <source>Delete and Move to Trash</source>
        <translation>Eliminar y mover a la papelera</translation>
    </message>
    <message>
        <source>Delete from Playlist</source>
        <translation>Eliminar de la lista</translation>
    </message>
    <message>
        <source>Delete playlist before opening the entire folder or a playlist</source>
        <translation>Vaciar la lista antes de abrir una carpeta entera o una lista de reproducción</translation>
    </message>
    <message>
        <source>Do you edit meta info all selected items?</source>
        <translation>¿Editar los metadatos de todos los elementos seleccionados?</translation>
    </message>
    <message>
        <source>Edit All</source>
        <translation>Editar todo</translation>
    </message>
    <message>
        <source>Edit Tags of Selected Files</source>
        <translation>Editar etiquetas de los archivos seleccionados</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Inglés</translation>
    </message>
    <message>
        <source>Equalizer Mode</source>
        <translation>Modo ecualizador</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Archivo</translation>
    </message>
    <message>
        <source>File Read/write error</source>
        <translation>Error de lectura/escritura</translation>
    </message>
    <message>
        <source>File Rename</source>
        <translation>Renombrar archivos</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Terminado</translation>
    </message>
    <message>
        <source>Files outside the sheet&apos;s folder</source>
        <translation>Archivos fuera de la carpeta de la hoja CUE</translation>
    </message>
    <message>
        <source>Tracks shorter than the sheet says</source>
        <translation>Pistas más cortas de lo que indica la hoja CUE</translation>
    </message>
    <message>
        <source>Tracks not written</source>
        <translation>Pistas no escritas</translation>
    </message>
    <message>
        <source>The CUE sheet holds no tracks.</source>
        <translation>La hoja CUE no contiene pistas.</translation>
    </message>
    <message>
        <source>The CUE sheet cannot be read.</source>
        <translation>La hoja CUE no se puede leer.</translation>
    </message>
    <message>
        <source>The output folder must be a full path.</source>
        <translation>La carpeta de salida debe ser una ruta completa.</translation>
    </message>
    <message>
        <source>File Not Selected.</source>
        <translation>No hay ningún archivo seleccionado.</translation>
    </message>
    <message>
        <source>Forced Pregain when playing a DSD file.</source>
        <translation>Preganancia forzada al reproducir archivos DSD</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Formato</translation>
    </message>
    <message>
        <source>Format Converter</source>
        <translation>Convertidor de formato</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Francés</translation>
    </message>
    <message>
        <source>Gapless Play</source>
        <translation>Reproducción sin pausas</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Alemán</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Hide Album Art</source>
        <translation>Ocultar portada</translation>
    </message>
    <message>
        <source>Hide Equalizer</source>
        <translation>Ocultar ecualizador</translation>
    </message>
    <message>
        <source>Hide Vorn Converter</source>
        <translation>Ocultar Vorn Converter</translation>
    </message>
    <message>
        <source>Hide Vorn Meta Editor</source>
        <translation>Ocultar Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Hide Vorn Player</source>
        <translation>Ocultar Vorn Player</translation>
    </message>
    <message>
        <source>Import iTunes Playlist</source>
        <translation>Importar lista de iTunes</translation>
    </message>
    <message>
        <source>Install a mixer program such as pavucontrol.</source>
        <translation>Instale un mezclador como pavucontrol.</translation>
    </message>
    <message>
        <source>It may add or modify all the selected item&apos;s meta information. On slower systems it may take longer preparation. Please wait a minute.</source>
        <translation>Se pueden añadir o modificar los metadatos de todos los elementos seleccionados. En sistemas lentos la preparación puede tardar más. Espere un momento.</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japonés</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Coreano</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Meta Editor</source>
        <translation>Editor de metadatos</translation>
    </message>
    <message>
        <source>Meta Information</source>
        <translation>Metadatos</translation>
    </message>
    <message>
        <source>More Information</source>
        <translation>Más información</translation>
    </message>
    <message>
        <source>Multi Tasking</source>
        <translation>Tareas simultáneas</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Silencio</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>No Repeat</source>
        <translation>No repetir</translation>
    </message>
    <message>
        <source>No program for the audio settings was found.</source>
        <translation>No se encontró ningún programa de ajustes de audio.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Open Sound Editor</source>
        <translation>Abrir editor de audio</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Salida</translation>
    </message>
    <message>
        <source>Output Directory</source>
        <translation>Carpeta de salida</translation>
    </message>
    <message>
        <source>Output File Name Format</source>
        <translation>Formato del nombre de archivo</translation>
    </message>
    <message>
        <source>Output Location &amp; File Name</source>
        <translation>Ubicación de salida y nombre de archivo</translation>
    </message>
    <message>
        <source>Over Sampling Filter</source>
        <translation>Filtro de sobremuestreo</translation>
    </message>
    <message>
        <source>Oversamping Bit</source>
        <translation>Bits de sobremuestreo</translation>
    </message>
    <message>
        <source>Oversamping Rate</source>
        <translation>Frecuencia de sobremuestreo</translation>
    </message>
    <message>
        <source>Play All</source>
        <translation>Reproducir todo</translation>
    </message>
    <message>
        <source>Play List Once</source>
        <translation>Reproducir la lista una vez</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Reproducir/Pausa</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Lista de reproducción</translation>
    </message>
    <message>
        <source>Please wait for the remain conversion progress to complete.</source>
        <translation>Espere a que terminen las conversiones restantes.</translation>
    </message>
    <message>
        <source>Please wait until the current split has finished.</source>
        <translation>Espere a que termine la división actual.</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferencias</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Preferencias...</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Quit Application after closing window</source>
        <translation>Salir de la aplicación al cerrar la ventana</translation>
    </message>
    <message>
        <source>Quit Vorn Player</source>
        <translation>Salir de Vorn Player</translation>
    </message>
    <message>
        <source>Quit again when the tags have been written, so that no file is left half written.</source>
        <translation>Salga de nuevo cuando se hayan escrito las etiquetas, para que ningún archivo quede a medio escribir.</translation>
    </message>
    <message>
        <source>Refresh Playlist</source>
        <translation>Actualizar la lista</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Quitar todo</translation>
    </message>
    <message>
        <source>Remove Done</source>
        <translation>Quitar terminados</translation>
    </message>
    <message>
        <source>Repeat All</source>
        <translation>Repetir todo</translation>
    </message>
    <message>
        <source>Repeat One</source>
        <translation>Repetir una</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>Restaurar ajustes predeterminados</translation>
    </message>
    <message>
        <source>Same as source file</source>
        <translation>Igual que el archivo de origen</translation>
    </message>
    <message>
        <source>Sampling Format</source>
        <translation>Formato de muestreo</translation>
    </message>
    <message>
        <source>Sandbox Permisson</source>
        <translation>Permiso de acceso a la carpeta</translation>
    </message>
    <message>
        <source>Save to Same Folder As Source</source>
        <translation>Guardar en la carpeta de origen</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Search Artist in </source>
        <translation>Buscar artista en </translation>
    </message>
    <message>
        <source>Search Artist in Store</source>
        <translation>Buscar artista en la tienda</translation>
    </message>
    <message>
        <source>Search Artist on Video Site</source>
        <translation>Buscar artista en sitio de vídeos</translation>
    </message>
    <message>
        <source>Search Artist on the Web</source>
        <translation>Buscar artista en la web</translation>
    </message>
    <message>
        <source>Search Title in </source>
        <translation>Buscar título en </translation>
    </message>
    <message>
        <source>Search Title in Store</source>
        <translation>Buscar título en la tienda</translation>
    </message>
    <message>
        <source>Search Title on Video Site</source>
        <translation>Buscar título en sitio de vídeos</translation>
    </message>
    <message>
        <source>Search Title on the Web</source>
        <translation>Buscar título en la web</translation>
    </message>
    <message>
        <source>Search Web</source>
        <translation>Buscar en la web</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>segundos</translation>
    </message>
    <message>
        <source>Select a file(s) from the music list first.</source>
        <translation>Seleccione primero archivos de la lista de música.</translation>
    </message>
    <message>
        <source>Select Output Directory for Converted Music Files.</source>
        <translation>Seleccione la carpeta de destino de los archivos convertidos.</translation>
    </message>
    <message>
        <source>Selected Song(s)</source>
        <translation>Canciones seleccionadas</translation>
    </message>
    <message>
        <source>Set As Default Format</source>
        <translation>Establecer como formato predeterminado</translation>
    </message>
    <message>
        <source>Show Album Art</source>
        <translation>Mostrar portada</translation>
    </message>
    <message>
        <source>Show Equalizer</source>
        <translation>Mostrar ecualizador</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>Mostrar en el gestor de archivos</translation>
    </message>
    <message>
        <source>Show Vorn Converter</source>
        <translation>Mostrar Vorn Converter</translation>
    </message>
    <message>
        <source>Show Vorn Meta Editor</source>
        <translation>Mostrar Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Show Vorn Player</source>
        <translation>Mostrar Vorn Player</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Mostrar en el gestor de archivos</translation>
    </message>
    <message>
        <source>Shuffle</source>
        <translation>Aleatorio</translation>
    </message>
    <message>
        <source>Sort by Album/Title</source>
        <translation>Ordenar por álbum/título</translation>
    </message>
    <message>
        <source>Sort by Album/Track</source>
        <translation>Ordenar por álbum/pista</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Title</source>
        <translation>Ordenar por álbum/título</translation>
    </message>
    <message>
        <source>Sort Playlist by Album/Track</source>
        <translation>Ordenar por álbum/pista</translation>
    </message>
    <message>
        <source>Sound Editor</source>
        <translation>Editor de audio</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Español</translation>
    </message>
    <message>
        <source>Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file</source>
        <translation>Dividiendo el archivo ISO SACD en pistas. Los archivos se guardarán en la carpeta elegida.</translation>
    </message>
    <message>
        <source>Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file</source>
        <translation>Dividiendo el archivo del CD en pistas. Los archivos se guardarán en la carpeta elegida.</translation>
    </message>
    <message>
        <source>Split Each Tracks</source>
        <translation>Dividir en pistas</translation>
    </message>
    <message>
        <source>Split Each Tracks to DFF</source>
        <translation>Dividir en pistas DFF</translation>
    </message>
    <message>
        <source>Split Each Tracks to DSF</source>
        <translation>Dividir en pistas DSF</translation>
    </message>
    <message>
        <source>System Default Device</source>
        <translation>Dispositivo predeterminado del sistema</translation>
    </message>
    <message>
        <source>The folder permission could not be stored.</source>
        <translation>No se pudo guardar el permiso de la carpeta.</translation>
    </message>
    <message>
        <source>The language change is applied after the program is restarted.</source>
        <translation>El cambio de idioma se aplica al reiniciar el programa.</translation>
    </message>
    <message>
        <source>The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings.</source>
        <translation>Se cambió el ajuste del salvapantallas. Reinicie Vorn Player para aplicarlo.</translation>
    </message>
    <message>
        <source>The album art of this file cannot be changed.</source>
        <translation>La carátula de este archivo no se puede cambiar.</translation>
    </message>
    <message>
        <source>The tags could not be saved.</source>
        <translation>No se pudieron guardar las etiquetas.</translation>
    </message>
    <message>
        <source>The splitter is still running.</source>
        <translation>La división sigue en curso.</translation>
    </message>
    <message>
        <source>Total Song(s)</source>
        <translation>Total de canciones</translation>
    </message>
    <message>
        <source>Vorn Player</source>
        <translation>Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Help</source>
        <translation>Ayuda de Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player Manual</source>
        <translation>Manual de Vorn Player</translation>
    </message>
    <message>
        <source>Vorn Player could not read this file. Choose the folder that holds your music, or the whole disk, to let it read the files there.</source>
        <translation>Vorn Player no pudo leer este archivo. Elija la carpeta que contiene su música, o el disco entero, para que pueda leer sus archivos.</translation>
    </message>
    <message>
        <source>Vorn Player is busy rewriting a file.</source>
        <translation>Vorn Player está reescribiendo un archivo.</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Ventana</translation>
    </message>
    <message>
        <source>A broken music file. Please check!</source>
        <translation>Archivo de música dañado. ¡Compruébelo!</translation>
    </message>
    <message>
        <source>Audio device initialization error.</source>
        <translation>Error al inicializar el dispositivo de audio.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>Cambiar ajustes</translation>
    </message>
    <message>
        <source>Decrease Volume</source>
        <translation>Bajar volumen</translation>
    </message>
    <message>
        <source>Delete all items on play list</source>
        <translation>Eliminar todos los elementos</translation>
    </message>
    <message>
        <source>Delete selected item(s) on play list</source>
        <translation>Eliminar los elementos seleccionados</translation>
    </message>
    <message>
        <source>Do you want to change the format of the sound output device?</source>
        <translation>¿Desea cambiar el formato del dispositivo de salida de sonido?</translation>
    </message>
    <message>
        <source>Export play list file</source>
        <translation>Exportar archivo de lista</translation>
    </message>
    <message>
        <source>%1 files in a row do not exist. Playback stopped.</source>
        <translation>%1 archivos seguidos no existen. Se detuvo la reproducción.</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>El archivo no existe.</translation>
    </message>
    <message>
        <source>Import play list file</source>
        <translation>Importar archivo de lista</translation>
    </message>
    <message>
        <source>Increase Volume</source>
        <translation>Subir volumen</translation>
    </message>
    <message>
        <source>Keep Use</source>
        <translation>Seguir usando</translation>
    </message>
    <message>
        <source>Mute on or off</source>
        <translation>Silencio sí/no</translation>
    </message>
    <message>
        <source>My Playlist</source>
        <translation>Mi lista</translation>
    </message>
    <message>
        <source>No More Warnings</source>
        <translation>No volver a avisar</translation>
    </message>
    <message>
        <source>Play next muic file on play list</source>
        <translation>Reproducir el siguiente archivo de la lista</translation>
    </message>
    <message>
        <source>Play or restart music file</source>
        <translation>Reproducir o reiniciar el archivo</translation>
    </message>
    <message>
        <source>Play previous muic file on play list</source>
        <translation>Reproducir el archivo anterior de la lista</translation>
    </message>
    <message>
        <source>Please restart the application.</source>
        <translation>Reinicie la aplicación.</translation>
    </message>
    <message>
        <source>Seek 10 seconds backward</source>
        <translation>Retroceder 10 segundos</translation>
    </message>
    <message>
        <source>Seek 10 seconds forward</source>
        <translation>Avanzar 10 segundos</translation>
    </message>
    <message>
        <source>Set current playing time to A repeat</source>
        <translation>Fijar el tiempo actual como punto A</translation>
    </message>
    <message>
        <source>Set current playing time to B repeat</source>
        <translation>Fijar el tiempo actual como punto B</translation>
    </message>
    <message>
        <source>Switch repeat mode to repeat all on play list or play list once or only one song or none</source>
        <translation>Modo de repetición: todo, la lista una vez, una canción o ninguno</translation>
    </message>
    <message>
        <source>Switch shuffle or track order on play list</source>
        <translation>Alternar aleatorio u orden de la lista</translation>
    </message>
    <message>
        <source>The file can not be played.</source>
        <translation>No se puede reproducir el archivo.</translation>
    </message>
    <message>
        <source>You can change it on the Vorn Converter Window.</source>
        <translation>Puede cambiarlo en la ventana de Vorn Converter.</translation>
    </message>
    <message>
        <source>Your sound output device is set to 16Bit mode. Please set 32 or 24bit for clear music playback.</source>
        <translation>Su dispositivo de salida está en modo de 16 bits. Configure 32 o 24 bits para una reproducción clara.</translation>
    </message>
    <message>
        <source>Bass</source>
        <translation>Graves</translation>
    </message>
    <message>
        <source>Bass Booster</source>
        <translation>Refuerzo de graves</translation>
    </message>
    <message>
        <source>Bypass</source>
        <translation>Omitir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>Ecualizador</translation>
    </message>
    <message>
        <source>Importing iTunes Playlist.
Please wait a moment...</source>
        <translation>Importando la lista de reproducción de iTunes.
Espere un momento...</translation>
    </message>
    <message>
        <source>Mounting SACD ISO RAW Image.
Please wait a moment..</source>
        <translation>Montando la imagen SACD ISO RAW.
Espere un momento..</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Pre</source>
        <translation>Pre</translation>
    </message>
    <message>
        <source>Preview(Less delay)</source>
        <translation>Vista previa (menos retardo)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Tag Editor</source>
        <translation>Editor de etiquetas</translation>
    </message>
    <message>
        <source>Add from Image File</source>
        <translation>Añadir desde archivo de imagen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Cortar</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Pegar</translation>
    </message>
    <message>
        <source>Delete All</source>
        <translation>Borrar todo</translation>
    </message>
    <message>
        <source>Deletes the meta-entry for all selected songs.</source>
        <translation>Borra esta etiqueta en todas las canciones seleccionadas.</translation>
    </message>
    <message>
        <source>File dose not exist.</source>
        <translation>El archivo no existe.</translation>
    </message>
    <message>
        <source>Playlist Index</source>
        <translation>Posición en la lista</translation>
    </message>
    <message>
        <source>Reading the meta tags for all selected songs.</source>
        <translation>Leyendo las etiquetas de las canciones seleccionadas.</translation>
    </message>
    <message>
        <source>Selected Items</source>
        <translation>Elementos seleccionados</translation>
    </message>
    <message>
        <source>Updating the meta tags for all selected songs.</source>
        <translation>Actualizando las etiquetas de las canciones seleccionadas.</translation>
    </message>
    <message>
        <source>Updating the meta tags for selected song.</source>
        <translation>Actualizando las etiquetas de la canción seleccionada.</translation>
    </message>
    <message>
        <source>Vorn Meta Editor</source>
        <translation>Vorn Meta Editor</translation>
    </message>
    <message>
        <source>Vorn Meta Editor Multiple Songs</source>
        <translation>Vorn Meta Editor – varias canciones</translation>
    </message>
    <message>
        <source>Album Artist</source>
        <translation>Artista del álbum</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Álbum</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Artista</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Comentarios</translation>
    </message>
    <message>
        <source>Composer</source>
        <translation>Compositor</translation>
    </message>
    <message>
        <source>Conductors</source>
        <translation>Directores</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Disco</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Género</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Título</translation>
    </message>
    <message>
        <source>Track</source>
        <translation>Pista</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Año</translation>
    </message>
    <message>
        <source>The music library could not be read.</source>
        <translation>No se pudo leer la biblioteca de música.</translation>
    </message>
    <message>
        <source>The playlist file could not be read.</source>
        <translation>No se pudo leer el archivo de lista de reproducción.</translation>
    </message>
    <message>
        <source>The playlist file could not be written.</source>
        <translation>No se pudo escribir el archivo de lista de reproducción.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>y %1 más</translation>
    </message>
    <message>
        <source>Do you move the selected files to the Trash?</source>
        <translation>¿Mover los archivos seleccionados a la papelera?</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Mover a la papelera</translation>
    </message>
    <message>
        <source>Do you remove all play list items?</source>
        <translation>¿Quitar todos los elementos de la lista de reproducción?</translation>
    </message>
    <message>
        <source>All play list items now will remove forever.</source>
        <translation>Todos los elementos de la lista de reproducción se quitarán para siempre.</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Abrir...</translation>
    </message>
    <message>
        <source>Open Playlist...</source>
        <translation>Abrir lista de reproducción...</translation>
    </message>
    <message>
        <source>Add Playlist...</source>
        <translation>Añadir lista de reproducción...</translation>
    </message>
    <message>
        <source>Save Playlist</source>
        <translation>Guardar lista de reproducción</translation>
    </message>
    <message>
        <source>Save Playlist As...</source>
        <translation>Guardar lista de reproducción como...</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edición</translation>
    </message>
    <message>
        <source>Copy Track Info</source>
        <translation>Copiar información de la pista</translation>
    </message>
    <message>
        <source>Copy Playlist</source>
        <translation>Copiar lista de reproducción</translation>
    </message>
    <message>
        <source>Copy Album Art</source>
        <translation>Copiar carátula</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Seleccionar todo</translation>
    </message>
    <message>
        <source>Revert Playlist</source>
        <translation>Revertir lista de reproducción</translation>
    </message>
    <message>
        <source>Vorn Player could not read or save one of its files.</source>
        <translation>Vorn Player no pudo leer o guardar uno de sus archivos.</translation>
    </message>
</context>
</TS>
