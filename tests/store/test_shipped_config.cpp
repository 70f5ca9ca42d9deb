/*
 * Checks the config.xml delivered with the program against the list of keys below, which is kept
 * by hand. ConfigStore looks up each listed key in both languages, then pugixml reads the entries
 * directly, to compare the languages with each other and their number with the list. Together
 * these tests tie file and list to each other: a key added to one has to be added to the other, in
 * both languages. The tests built on ShippedConfig use a temporary copy with the store, because
 * its lookups and writes can save. The last test opens the folder of the built programs itself and
 * asks just for the language list.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/ConfigStore.h"
#include "store/TextCodec.h"
#include "tests/support/TempFolder.h"

using namespace mx;
using mx::test::ReadBytes;
using mx::test::TempFolder;

namespace {

// Every key the program looks up, as the callers pass it: control names for captions, AIDE_ and
// a control name for help texts, and messages by their own text. Add the keys of a window or a
// message here when you add them to data/config.xml.
const std::vector<std::string> kKeys = {
    // Main window: header, information frame and message line
    "Lire",
    "Sortir",
    "Frame6",
    "LabelVersion",
    "Version",
    "LabelDateActivation",
    "NumeroSerie",
    "LabelDateModification",
    "DateModification",
    "LabelNbCommandesMoteur",
    "NbCommandesMoteur",
    "LabelDureeTotaleCommande",
    "DureeTotaleCommande",
    "LabelDureeMoyenne",
    "DureeMoyenne",
    "LabelBandeMorte",
    "LabelDeadBand",
    "FrameMessage",
    "Message",
    // Main window: menus
    "nmuparametres",
    "MnuModeAide",
    "MnuRapport",
    "nmuBootLoad",
    "mnuConnect",
    "MnuAide",
    "mnuApropos",
    // Main window: tab titles
    "Display",
    "Set Range",
    "Configuration",
    "Maintenance",
    // Display tab
    "LectureContinu",
    "CheckOverid",
    "Label100",
    "Label0",
    "LabelPosition",
    "LabelDecrease",
    "LabelIncrease",
    "LabelNbTours",
    "LabelIMotor",
    "LabelCurrentLimit",
    "LabelLimit",
    "LabelPower",
    // Set Range tab
    "LabelMode",
    "LabelUnites",
    "LabelUnitePoint",
    "LabelValue4",
    "LabelValue20",
    "LabelValue20Reel",
    "LabelEtalonnagePointBas",
    "LabelEtalonnagePointHaut",
    "EtalonnagePointBas",
    "EtalonnagepointHaut",
    "MoteurMoins",
    "MoteurPlus",
    "ArretMoteur",
    "Etalonnage",
    "ExitEtalonnage",
    "SetRange",
    // Configuration tab
    "FramePWM",
    "LabeAction",
    "LabelRepos",
    "LabelRangeAction",
    "LabelBandeMorteTop",
    "LabelRangeBandeMorte",
    "LabelCourantMax",
    "Programmer",
    // Maintenance tab
    "FrameNumeroSerie",
    "Label15",
    "ProgNumeroSerie",
    "cmdAutotest",
    "QSNQuickSet",
    "RazCompteurs",
    "Rapport",
    "FrameDates",
    "Labeldatemod",
    "Labelvaldatemod",
    "FrameCPUCTN",
    "Labelctn",
    "RazCtn",
    "Frame1",
    "LabelTensionhaute",
    "LabelTensionBasse",
    "LabelTempoTension",
    "CommandPrgVoltage",
    // Fixed keys of the language pass
    "0-3600 secs",
    "Last override",
    "Last calibration",
    "Last alarms prog.",
    "Last config prog.",
    "Last RAZ counters",
    "Power on reset",
    "CRC errors",
    "Framing errors",
    "Overrun errors",
    "Buffer overflow errors",
    "Brown out errors",
    "Watch dog errors",
    "Soft Resets",
    "CMax errors",
    "Low power cnt",
    // Configuration notes
    "ConfigurationNotes_QSN",
    "ConfigurationNotes_VTN33",
    // Messages of the exchanges and the entry checks
    "MXA/MXB Absent",
    "La saisie n'est pas numérique",
    "Min > Max",
    "Max < Min",
    "La saisie doit être comprise entre ",
    " et ",
    // Calibration
    "Static Calibration",
    "Dynamic Calibration",
    "Write Set Range",
    "Enter Calibration mode",
    "Cancel Calibration",
    "You are going to put the e-Torq in calibration mode (Led Blink Red/green) ",
    "Error quitting calibration, please retry",
    "Calibration done",
    "Are you sure ? ",
    "Number of turns not numeric",
    "Le point haut est < au point bas",
    "Le Point bas est > au point haut)",
    "Le point haut n'est pas valide",
    "Le point bas n'est pas valide",
    "You must complete or cancel the calibration",
    "Turns to Low Points > ",
    "Turns to high Points > ",
    "Turns to Low Points < ",
    "Turns to high Points < ",
    "4 - Turns to Low Point",
    "6 - Turns to High Point",
    "4 - Adjust valve to 4 mA pressure",
    "6 - Adjust valve to 20 mA pressure",
    // Configuration, factory and power settings
    "Configuration done",
    "Invalid High Value",
    "Invalid Low Value",
    "Low Value must be < to high value",
    "Invalid Tempo Value",
    "Voltage Configuration done",
    "MXA/MXB Quick Set",
    // Summary
    "Selected Language",
    "Yes",
    "No",
    "Selected Units",
    "4 mA Output in GPM",
    "4 mA Output in L/s",
    "4 mA Output in PSI",
    "4 mA Output in bar",
    "4 mA Output in mhd",
    "4 mA Output in Feet",
    "4 mA Output in Meter",
    "4 mA Output in %",
    "20 mA Output in GPM",
    "20 mA Output in L/s",
    "20 mA Output in PSI",
    "20 mA Output in bar",
    "20 mA Output in mhd",
    "20 mA Output in Feet",
    "20 mA Output in Meter",
    "20 mA Output in %",
    // The summary rebuilt while the language pass leaves the unit captions at their own caption.
    "4 mA Output in Unit",
    "20 mA Output in Unit",
    "4 mA Output in Unité",
    "20 mA Output in Unité",
    "Calibration Mode",
    "Turns to Low Point",
    "Turns to High Point",
    "Continuous reading",
    "Lecture en continu",
    "Action control",
    "Contrôle de l'action",
    "Action  (Secs)",
    "Action  (s)",
    "Rest  (Secs)",
    "Repos  (s)",
    "Dead Band (Tops)",
    "Bande morte (tops)",
    // Report dialog
    "LabelNumeroCommande",
    "PrintReport",
    "The order number cannot be used as a file name (no \\, /, : or ..)",
    "The order number is empty or holds a control character",
    "The report file cannot be written:",
    // Device selection and firmware update
    "ViewAll",
    "The connected device firmware must be updated to v2.70 or higher. Would you like to proceed "
    "with firmware update?",
    "Etes vous sur de vouloir changer la version actuelle ? ",
    "Ouvrir Fichier HEX",
    "Invalid File Name (E-MX33_VX.XX.hex)",
    "Invalid Version Number",
    "The firmware loader cannot be found",
    "The firmware loader cannot take a file whose path holds \";\"",
    "This version number is lower than version Number 2.70, you need E-MX33_V2.70.hex or higher",
    "Firmware",
    "It does not answer: it may be waiting in its bootloader.",
    "Firmware of the file",
    "Start the update?",
    "This device does not answer: it may be waiting in its bootloader after an interrupted "
    "update. Would you like to proceed with firmware update?",
    // Help texts
    "AIDE_Lire",
    "AIDE_Sortir",
    "AIDE_ListeLangues",
    "AIDE_LeResume",
    "AIDE_LectureContinu",
    "AIDE_CheckOverid",
    "AIDE_ValeurSetPoint",
    "AIDE_ValeurPosition",
    "AIDE_Text_Decrease",
    "AIDE_Text_increase",
    "AIDE_ValeurPointHaut",
    "AIDE_Text_IMotor",
    "AIDE_TextCurrentLimit",
    "AIDE_Text_power",
    "AIDE_ModeCalibration",
    "AIDE_ListeUnites",
    "AIDE_ValeurEtalonnageBas",
    "AIDE_ValeurEtalonnageHaut",
    "AIDE_ValeurEtalonnageHautReel",
    "AIDE_ValeurEtalonnageTopBas",
    "AIDE_ValeurEtalonnageTopHaut",
    "AIDE_EtalonnagePointBas",
    "AIDE_EtalonnagepointHaut",
    "AIDE_MoteurMoins",
    "AIDE_MoteurPlus",
    "AIDE_ArretMoteur",
    "AIDE_Etalonnage",
    "AIDE_ExitEtalonnage",
    "AIDE_SetRange",
    "AIDE_ValeurAction",
    "AIDE_ValeurRepos",
    "AIDE_BandeMorte",
    "AIDE_ValeurCourantMax",
    "AIDE_Programmer",
    "AIDE_ConfigurationNotes",
    "AIDE_ValeurNumeroSerie",
    "AIDE_ProgNumeroSerie",
    "AIDE_cmdAutotest",
    "AIDE_QSNQuickSet",
    "AIDE_RazCompteurs",
    "AIDE_Rapport",
    "AIDE_ctn_text",
    "AIDE_RazCtn",
    "AIDE_ValeurTensionhaute",
    "AIDE_ValeurTensionBasse",
    "AIDE_ValeurTempoTension",
    "AIDE_CommandPrgVoltage",
    // Safe operation: refusals, failures part-way, confirmations, the status line
    "The values shown were not all read from the actuator now selected. Read it with \"Read From "
    "e-Torq\" before writing anything to it.",
    "The actuator may now hold part of the change. Read it again with \"Read From e-Torq\" and "
    "check its values before going on.",
    "Nothing was written to the actuator.",
    "What was written could not be read back. Read the actuator again with \"Read From e-Torq\".",
    "The last read or write did not complete: values shown as -- or left empty are not known, and "
    "the others may not be the actuator's. Read it again.",
    "Programming the configuration did not finish.",
    "Switching the override did not finish.",
    "Writing the set range did not finish.",
    "Leaving calibration mode did not finish: the actuator may still be in calibration mode. Use "
    "Cancel Calibration again once it answers.",
    "Writing the record of the last calibration did not finish.",
    "The value at 4 mA equals the value at 20 mA: such a range cannot be stored.",
    "Clear the ten CPU counters of the actuator? Their present values will be lost.",
    "Clearing the CPU counters did not finish.",
    "The ten CPU counters have been cleared.",
    "Clear the motor statistics of the actuator (number and total duration of the motor commands)? "
    "Their present values will be lost.",
    "Clearing the motor statistics did not finish.",
    "The motor statistics have been cleared.",
    "Program a new serial number? The serial number the actuator holds now will be lost:",
    "Programming the serial number did not finish.",
    "Serial number programmed:",
    "Programming the power management settings did not finish.",
    "Quick Set replaces the range (20 PSI at 4 mA, 200 PSI at 20 mA), the travel (one turn to each "
    "point), the on-time and off-time (0) and the dead band (1) of the actuator with these default "
    "values. What it holds now will be lost. Go on?",
    "Quick Set did not finish.",
    "The actuator is in calibration mode. Leave calibration mode as Cancel Calibration does (the "
    "range is not stored) and quit?",
    "Actuator",
    "serial number",
    "link up",
    "firmware update not completed: no answer",
    "firmware update failed",
    "The firmware update did not complete:",
    "If the actuator does not answer, it waits in its bootloader: update it again.",
    "the loader ended without a result",
    "The actuator has not answered since its firmware update was started: the update has not "
    "completed. Once the loader has closed, update the actuator again: it waits in its bootloader.",
    "no answer (Time Out)",
    "replies fail their CRC",
    "LabelStatus",
    "Le Courant Max n'est pas valide",
    "Le n° de série n'est pas valide",
    "Le n° de série est trop grand (> 32 bits)",
    // Trend chart, data log and live values of the calibration
    "MnuTrend",
    "FrameLiveCalibration",
    "LabelLiveCounts",
    "LabelLivePercent",
    "LabelLiveCurrent",
    "Trend chart",
    "Position (%)",
    "Motor current (mA)",
    "Current limit (mA)",
    "Supply voltage (V)",
    "Override set point (%)",
    "Time",
    "Opening (%)",
    "Current (mA)",
    "Voltage (V)",
    "Last minute",
    "Last 10 minutes",
    "Last hour",
    "Pause",
    "Reset zoom",
    "Log to a CSV file...",
    "Stop the data log",
    "Logging to",
    "rows",
    "No data log",
    "Data log",
    "The data log cannot be written:",
    "The data log cannot be created:",
    // Device dialog and report dialog
    "LabelConnectHelp",
    "LabelOthersHidden",
    "RefreshList",
    "ConnectDevice",
    "LabelCommentaires",
    "The report was written to:",
    // Saved configurations: the File menu, its window, the names of the values, refusals
    "mnuFile",
    "mnuSaveConfiguration",
    "mnuOpenConfiguration",
    "mnuCompareConfiguration",
    "mnuRestoreConfiguration",
    "CommandEditConfiguration",
    "Save",
    "Template",
    "Edited on",
    "Settings a restore writes, in their units:",
    "Entry limits:",
    "not a number",
    "does not fit the actuator's memory",
    "The settings were saved in",
    "Close without saving the changes?",
    "mnuSaveTemplate",
    "mnuApplyToAll",
    "The settings of the actuator were saved as a template in",
    "No e-Torq actuator is attached.",
    "Write the settings of the file into each of these actuators, one after the other?",
    "Actuators that hold the settings of the file:",
    "already equal",
    "still differs:",
    "refused:",
    "failed at",
    "The last read of the actuator did not complete: read it with \"Read From e-Torq\" before "
    "saving its configuration.",
    "Save configuration",
    "Open configuration",
    "The configuration of the actuator was saved in",
    "These values lie outside their entry limits: the file marks them, and a restore of it will "
    "not write them:",
    "Saved on",
    "Settings that differ:",
    "other values that differ, not compared:",
    "File",
    "The file was saved from another firmware version. Restore it all the same?",
    "The file was saved from another actuator. Restore it all the same?",
    "Write the serial number of the file into the actuator too?",
    "The actuator already holds the settings of the file: nothing to write.",
    "Nothing to write.",
    "The actuator still differs from the file in what only a calibration changes, which a restore "
    "never writes:",
    "These values will be written into the actuator:",
    "The serial number of the actuator will change. Are you sure?",
    "Written:",
    "Not written:",
    "May have been written (its reply did not come):",
    "Read back, settings that differ:",
    "Actuator now",
    "Value",
    "Unit",
    "Write into the actuator",
    "Do not write",
    "Close",
    "Dead band",
    "Present position",
    "Travel",
    "Travel (by calibration only)",
    "Byte 23 of the actuator",
    "Product code",
    "Firmware major version",
    "Firmware version digit",
    "Firmware minor version",
    "Number of motor commands",
    "Total motor command time",
    "Bytes 44 and 45",
    "Bytes 46 and 47",
    "Maximum current",
    "On-time",
    "Off-time",
    "High voltage threshold",
    "Low voltage threshold",
    "High voltage delay",
    "Serial No.",
    "Date of modification",
    "Value at 4 mA, right column",
    "Value at 20 mA, right column",
    "Unit pair",
    "Value at 4 mA, left column",
    "Value at 20 mA, left column",
    "Range layout mark",
    "Bytes 124 to 127",
    "Bootloader version, low part",
    "Bootloader version, high part",
    "Firmware version",
    "Bootloader version",
    "The file is not an e-Torq MX33 configuration",
    "The file was saved by a newer version of the program",
    "The file is damaged",
    "The file is cut short",
    "The file is empty",
    "A value of the file does not fit the actuator's memory",
    "The configuration file cannot be written",
    "The configuration file cannot be read",
    "The file is of another product",
    "A value to be written is not known",
    "A value to be written is outside its entry limits",
    "The file does not hold the whole range",
    "The actuator refused to leave calibration mode; the range was not written",
    "The actuator stopped answering during the restore",
    // The window while an operation runs
    "CancelRead",
    "Running:",
    "Reading the actuator",
    "read stopped before its end",
    // The history.
    "The history database is busy",
    "The history database is damaged and is left as it is",
    "The history database was written by a newer version of the program and is left as it is",
    "The history database cannot be used",
    "The shared history database cannot be reached",
    "The shared history database is damaged and is left as it is",
    "The shared history database was written by a newer version of the program and is left as it "
    "is",
    "The shared history database cannot be used",
    "The setting HistoryDatabase of config.xml cannot be used",
    "the event was not recorded",
    "the event was kept in the shared history only",
    "the events are kept on this computer and sent when it is back",
    "the events are kept on this computer until it takes them",
    "the events waiting on this computer are sent later",
    "the history stays on this computer",
    "the events listed are this computer's",
    "no event can be listed",
    "the event is looked for on this computer",
    // Box titles, the Maintenance setting, quitting with the override on
    "Updating the firmware",
    "Calibration",
    "Maintenance functions are on: the Factory Settings frame and the Maintenance tab are shown "
    "(serial number, self-test, Quick Set, counters, power settings). Settings > Preferences "
    "switches them off.",
    "The override is on: the actuator stays at its set point after the program has ended. Clear "
    "the override before quitting? (Yes: clear it and quit; No: quit and leave it on.)",
    // Settings > Preferences
    "mnuPreferences",
    "LabelPreferencesLanguage",
    "CheckPreferencesMaintenance",
    "LabelPreferencesMaintenance",
    "LabelPreferencesReportFolder",
    "BrowsePreferencesReportFolder",
    "LabelPreferencesConfigurationFolder",
    "BrowsePreferencesConfigurationFolder",
    "PreferencesOK",
    "PreferencesCancel",
    "Folder of the production reports",
    "Default folder of saved configurations",
    "Switch the maintenance functions on? They can give the actuator another serial number, "
    "replace its range and travel with the Quick Set values and clear its counters.",
    "This folder does not exist:",
    "config.xml has no place for these settings, which are not kept:",
    // Saved data logs
    "mnuOpenDataLog",
    "Open data log",
    "The data log cannot be read:",
    "rows of",
    "lines that are no rows left out:",
    "Whole log",
    "rows written to",
    // The History window, the operations and outcomes of the events, the PDF report
    "mnuHistory",
    "LabelHistorySerial",
    "LabelHistoryOperation",
    "CommandHistoryList",
    "CommandHistoryOpen",
    "CommandHistoryMark",
    "CommandHistoryCompare",
    "CommandHistoryActuator",
    "CommandHistoryClose",
    "All operations",
    "Pick an event in the list first.",
    "This event holds no configuration.",
    "Mark an event for the comparison first.",
    "Events:",
    "the newest",
    "Operation",
    "Outcome",
    "Computer",
    "User",
    "Detail",
    "full read",
    "configuration write",
    "range written",
    "calibration left",
    "Quick Set",
    "counters cleared",
    "power settings",
    "restore",
    "firmware update",
    "done",
    "failed",
    "cancelled",
    "PrintPdfReport",
    "Save the PDF report",
    "The PDF report cannot be written:",
    "PDF files are not available in this build.",
    "Commissioning report",
    "Identity",
    "Product",
    "Settings",
    "Range",
    "Counters",
    "Records",
    "none",
    "Last firmware update",
    "The history cannot be read.",
    "The history holds no firmware update of it.",
    "Date",
    "Commissioning",
    "Technician",
    "Signatures",
    "Customer",
    "Page",
    "The firmware loader could not be started",
    // The firmware loader fwloader: its window, status lines and file dialog
    "Programmation",
    "Chargement du fichier en cours ...",
    "Open HEX File",
    "INHEX32 Files",
    "All Files",
    "cancelled: nothing is asked on the console",
    "Starting boot loader ...",
    "Waiting on connection ...",
    "Programming CONFIG bits ...",
    "Erasing FLASH ...",
    "Programming ...",
    "Verifying ...",
    "Leaving boot loader",
    "FLASH empty or corrupt",
    "Stopped.",
    "Stop the update now?",
    "The actuator stays without firmware until an update completes.",
    "Programming complete.",
    "Device =",
    "CONFIG bits:",
    // The firmware loader: its usage text, line by line, and its options (%1, %2 ... stand for the
    // values it puts in)
    "Command line parameters:",
    "Do not program (config bits only)",
    "Read and display device ID",
    "Loop trying to force bootload",
    "Use top-of-EEPROM as run-mode byte",
    "Use both 0xFF and top-of-EEPROM (old_style)",
    "as run-mode byte",
    ".HEX file to program. If not specified, and neither",
    "the NOPROG or IDONLY options are present, you",
    "will be asked to locate it.",
    "USB connection to use (typically 1)",
    "version n° of the firmware to be loaded (e-Torq only)",
    "productID:versionH.versionL (ex 19:2.114 for an",
    "e-Rec V2.114)",
    "length of BOOTLOAD command for use with the",
    "IDONLY option, default is 9 (must be 8 for e-Rec)",
    "Firmware version n° must be numeric",
    "Product code must be numeric",
    "Version n° incorrect",
    "USB ID must be numeric",
    "USB device ID not supplied",
    "Device not specified",
    "Device %1 not found in %2",
    "Device %1: %2 in %3 must be a number from %4 to %5",
    "Parameter file %1 missing",
    "Start the update from eTorqMX33, which gives these options.",
    "Name a device of the parameter file, then start the update again.",
    "Correct the parameter file, then start the update again.",
    "Put back the parameter file that comes with the program, then start the update again.",
    // The firmware loader: its parameter file and the bootloader library
    "PIC18FBOOT: %1 missing in %2",
    "PIC18FBOOT: the four work files need four names in %1 (%2 twice)",
    "Device %1: no chip of its target %2 is listed in DEVICELIST of %3",
    "Chip %1: %2 in %3",
    "%1 missing or invalid",
    "pmrangelow %1 lies in the bootloader, below %2",
    "pmrangehigh %1 lies below pmrangelow %2",
    "eerangelow and eerangehigh invalid",
    "The bootloader library PICBOOT_M (%1) could not be loaded: %2.",
    "The bootloader library PICBOOT_M (%1) has no function %2.",
    "No actuator can be programmed.",
    "Put the library beside the program, or name it with PICBOOT_M_LIBRARY, then start the update "
    "again.",
    // The firmware loader: the HEX file
    "Error loading file:",
    "Choose a sound firmware file for this actuator, then start the update again.",
    "The work files cannot be written:",
    "Correct what keeps the work files from being written, then start the update again.",
    "Check the firmware file and the folder of the work files, then start the update again.",
    "%1 to %2",
    "%1 or %2",
    "no program-memory data",
    "program-memory data from %1 to %2 lies outside the writable program memory %3",
    "no GOTO at the reset vector %1 (%2): the application would not start",
    "its high byte is %1",
    "no data there",
    "program-memory data up to %1 reaches the line %2 to %3, where the end marker is written",
    "data EEPROM data from %1 to %2 lies outside the chip's data EEPROM %3 to %4",
    "longer than %1 characters",
    "no end-of-file record",
    "line %1: %2",
    "not a record",
    "not a whole record in hexadecimal digits",
    "checksum error",
    "the record does not fit a line of 256 bytes",
    "data under the extended address %1, which is no memory of the chip",
    "gives %1 another value than an earlier record",
    "not a regular file",
    "larger than %1 MiB",
    "cannot be read (%1)",
    // The firmware loader: the run's failures, and what they leave the actuator doing
    "Nothing was sent to the actuator: it still runs its firmware (or, after an interrupted "
    "update, still waits in its bootloader).",
    "Cannot connect. Please check the USB cable",
    "Start the update again once the actuator is connected.",
    "The bootload request has been sent: if the actuator obeyed it, it waits in its bootloader; "
    "run the update to program it.",
    "Device refused to enter bootload: you are trying to",
    "install an older, incompatible firmware version, OR",
    "you are using an incompatible version of this program.",
    "Current version is",
    "Required programming software",
    "The actuator refused to restart: it still runs its firmware.",
    "Choose a firmware file that it accepts, or the programming software that it requires.",
    "USB connection impossible",
    "Communication error",
    "Device code %1 Rev %2 not defined",
    "not defined for this hardware",
    "Check the USB cable, then start the update again.",
    "Check that the firmware file is the one for this actuator, then start the update again.",
    "Nothing was written: the actuator has been sent back to its application.",
    "Nothing was written, but the actuator could not be sent back to its application: it waits in "
    "its bootloader.",
    "Error programming CONFIG bits, code",
    "Erreur effacement",
    "Write error!",
    "Verification failed: program memory at %1 holds %2 where %3 was written.",
    "Verification failed: program memory could not be read back (code %1).",
    "The reset vector could not be read (code %1).",
    "The end marker could not be written (code %1).",
    "FLASH empty or corrupt: the reset vector holds no GOTO.",
    "The run-mode byte could not be written (code %1).",
    "The run-mode byte could not be written at %1 (code %2).",
    "The actuator waits in its bootloader: run the update again.",
    "The actuator starts its new firmware if its bootloader reads the run-mode byte at %1; if it "
    "does not answer, run the update again.",
};

// Captions the window fills itself: the message line and the status line.
const std::set<std::string> kEmptyTexts = {"Message", "LabelStatus"};

// Serves both as the expected content of the language list and as the languages of the lookups.
// The spelling, accent included, and the order must be those of the file: the list is compared
// item by item, and index 0 is expected to be English.
const std::vector<std::string> kLanguages = {"English", "Français"};

// Sets a store on a private copy of the shipped file, renewed for each test. A lookup of a missing
// key adds an entry and saves, and one test writes a setting, so without the copy a run could
// change the file that is delivered.
struct ShippedConfig : ::testing::Test {
    TempFolder folder;
    // Declared after the folder because it is built from the folder's path, and members are
    // initialised in the order of their declaration. Its path() then names the config.xml that
    // SetUp has still to create.
    ConfigStore store{folder.path().string()};
    // copy_file throws if the source is missing or the target already exists. GoogleTest reports
    // an exception from SetUp as a failure and does not run the body, so a wrong path shows up
    // here and not as hundreds of missing keys.
    void SetUp() override { std::filesystem::copy_file(ETORQ_SHIPPED_CONFIG, store.path()); }
};

// Keeps the state a list would end up in rather than the calls that led to it: the names in order
// and the last index selected. That is enough here, where the content of the file is tested and
// not the order of the calls.
class Names : public LanguageList {
  public:
    // Empties the names but leaves `selected` as it is, so an object filled a second time without
    // a match would still show the earlier selection. The tests here fill a list once.
    void clear() override { names.clear(); }
    void addItem(const std::string& text) override { names.push_back(text); }
    void select(int index) override { selected = index; }
    std::vector<std::string> names;
    // -1 stands for no selection. It cannot be mistaken for an item, as the store counts from 0.
    int selected = -1;
};

}  // namespace

// Pins down what a fresh installation starts with. Several settings must be present even though
// they are empty, because EcritParametre changes the text of an existing setting and does nothing
// for one that is absent.
TEST_F(ShippedConfig, OffersEnglishAndFrenchAndTheDefaultSettings) {
    Names list;
    // The name to select must match the file exactly. With "english" as its Nom the file would
    // still answer lookups for "English", but nothing would be selected and the index below would
    // stay at -1.
    store.RemplitListeLangues(list, "English");
    // Has to be asked before the next call on the store, since problem() speaks of the last call
    // only.
    EXPECT_EQ(store.problem(), "");
    EXPECT_EQ(list.names, kLanguages);
    EXPECT_EQ(list.selected, 0);
    // True is also the answer for a Splash setting that is missing or holds no boolean, and the
    // same goes for false with Maintenance below. Both lines therefore state what the program will
    // do at its first start, not how the file spells it.
    EXPECT_TRUE(store.LitOptionSplash());
    EXPECT_FALSE(store.LitOptionMaintenance());
    // The default passed is the opposite of what is expected. False can thus come only from a
    // TestRandom setting in the file, since a missing one would answer true.
    EXPECT_FALSE(store.LitOptionBooleenne("TestRandom", true));
    // LitParametre returns an optional, and one that is empty equals no string. The comparison
    // therefore checks in one step that the setting exists and what it holds.
    EXPECT_EQ(store.LitParametre("Langue"), "English");
    EXPECT_EQ(store.LitParametre("Rapport"), "455");
    // The main window's place: empty until the window first closes, then kept.
    EXPECT_EQ(store.LitParametre("WindowPlacement"), "");
    // Goes through the same call as a change of any other setting and saves the temporary copy.
    // Reading the value back proves that the shipped file has a place for it.
    store.EcritParametre("WindowPlacement", "120 60 800 500");
    EXPECT_EQ(store.LitParametre("WindowPlacement"), "120 60 800 500");
    // No shared history: the history stays on the computer.
    EXPECT_EQ(store.LitParametre("HistoryDatabase"), "");
}

// Asks for each key in each language with a default that no entry can hold, so getting it back
// means that the entry is missing. Key and language go through the same lookup as in the program,
// hence differences of case or outer blanks between list and file do not matter.
TEST_F(ShippedConfig, EveryKeyTheProgramUsesHasATextInBothLanguages) {
    // XML 1.0 does not allow the character U+0001 in a text, so no entry of a well-formed file can
    // equal this string. An ordinary word could be the real text of some key. The escape ends
    // before the "m", which is no hexadecimal digit.
    const std::string missing = "\x01missing";
    // Taken from the copy before the first lookup and compared once all are done. If each key was
    // found, no entry was added and the bytes are the same.
    const std::string before = ReadBytes(store.path());
    // The names must be languages of the file, which OffersEnglishAndFrenchAndTheDefaultSettings
    // checks. For an unknown language a lookup answers the key itself and not the default, so
    // `missing` would not come back.
    for (const std::string& language : kLanguages) {
        for (const std::string& key : kKeys) {
            // A key that has no entry is answered with the default, here `missing`. An entry that
            // is present but empty gives an empty text instead, which is why the two cases are
            // told apart below.
            const std::string text = store.TraduitMessage(language, key, missing);
            // EXPECT lets the loop go on, so a single run names each missing key with its language
            // instead of stopping at the first.
            EXPECT_NE(text, missing) << language << ": no entry for '" << key << "'";
            // The set compares exactly, unlike the lookup, so a name in kEmptyTexts must be
            // spelled as it is in kKeys. For the two captions listed there an empty text is
            // allowed but not required. For other keys it would leave a blank caption or message.
            if (!kEmptyTexts.contains(key)) {
                EXPECT_NE(text, "") << language << ": empty text for '" << key << "'";
            }
        }
    }
    // Tells about the last lookup only, the one for the final key in "Français". It would show a
    // file that had become unusable by the end of the loops.
    EXPECT_EQ(store.problem(), "");
    EXPECT_EQ(ReadBytes(store.path()), before);
}

// Reads the entries with pugixml because the store cannot show what is sought here: of two entries
// with the same key its lookup answers with the first, so a duplicate would stay hidden, and so
// would a key present in one language only or absent from the list.
TEST_F(ShippedConfig, BothLanguagesHoldTheSameKeysEachOnce) {
    pugi::xml_document document;
    // Opens the delivered file itself, not the copy, which is harmless as nothing is written.
    // ASSERT ends the test if the file does not load, since the checks below would then report
    // differences that mean nothing.
    ASSERT_TRUE(document.load_file(ETORQ_SHIPPED_CONFIG));
    // One multiset for each language, in file order. A plain set would swallow a repeated key, and
    // the check for duplicates would have nothing left to find.
    std::vector<std::multiset<std::string>> keysByLanguage;
    // Walks the children of the first Messages section, each taken as a language. If Config or
    // Messages is missing, pugixml gives a null node without children, the loop does not run, and
    // the size check after it fails.
    for (const pugi::xml_node language : document.child("Config").child("Messages").children()) {
        // The reference is used within this round only. Adding the next language may move the
        // elements of the vector, after which it would no longer be valid.
        std::multiset<std::string>& keys = keysByLanguage.emplace_back();
        // Takes elements named exactly Message. The store also reads entries under other names,
        // but in the shipped file an entry named otherwise would not be counted and would show up
        // as a difference in number.
        for (const pugi::xml_node entry : language.children("Message")) {
            // Brings the key to the form in which the lookup compares: " Lire " and "LIRE" become
            // the same entry and count as duplicates. An entry without a Cle element adds an empty
            // key, which also upsets the comparison with the list.
            keys.insert(UpperCase(TrimBlanks(entry.child_value("Cle"))));
        }
        // Visits repeated keys once for each copy, so a key held twice is reported twice. The
        // message uses the upper-case form, not the spelling in the file.
        for (const std::string& key : keys) {
            EXPECT_EQ(keys.count(key), 1u) << language.attribute("Nom").value() << ": " << key;
        }
    }
    // Must stop the test if it fails, because the next lines index both elements. It also means
    // that a third language in the file needs a change here as well as in kLanguages.
    ASSERT_EQ(keysByLanguage.size(), 2u);
    // Multisets are sorted, so the order of the entries may differ between the languages. The
    // number of copies counts too: a key held twice in one language and once in the other makes
    // them unequal.
    EXPECT_EQ(keysByLanguage[0], keysByLanguage[1]);
    // Comparing the numbers is enough because the test before this one finds each listed key in
    // the file: equal numbers then leave no room for an extra entry. The list must not repeat a
    // key, not even in another case. With "Lire" and "LIRE" both listed, the list would count two
    // where the file holds one entry.
    EXPECT_EQ(keysByLanguage[0].size(), kKeys.size()) << "a key of the file is missing in the list";
}

// Uses no fixture, as the subject is the file that the build has put into the folder of the
// programs. It fails if that file was not copied there or cannot be read.
TEST(ShippedConfigCopy, TheBuildPutsTheFileBesideThePrograms) {
    // Works on the real folder and not on a copy, so calls that may save, such as a lookup of a
    // missing key, do not belong in this test. Filling a language list leaves the file alone.
    ConfigStore built(ETORQ_BIN_DIR);
    Names list;
    // An empty name matches no language, so nothing is selected. Only the names are of interest
    // here.
    built.RemplitListeLangues(list, "");
    // A missing or unusable file would be reported here. The list alone would just be empty,
    // without giving the reason.
    EXPECT_EQ(built.problem(), "");
    // Compares the languages and not the bytes. The content is checked by the tests above on the
    // source file.
    EXPECT_EQ(list.names, kLanguages);
}
