#pragma once

// Tells the user of every problem with the program's own stored files (one kept aside as
// damaged, a save that failed): an alert on the main thread names them. Problems that come while
// an alert is queued join it, so a full disk gives one alert, not one per file.
void tellStoredFileProblems();
