/*
 * Gives the rest of the program one spelling for each control name, and for the few captions whose
 * untranslated text is needed elsewhere. Code passes a name to the Screen, with an index for an
 * element of a control array, and gets the control back: Factory hangs its click handlers that
 * way, and Fields pairs the entry boxes with the parameters they hold. A name must match the form
 * exactly, since the compiler cannot check it and Fields passes over a bound name that the form
 * does not find. Some identifiers exist in both namespaces, so they are written qualified, as
 * control:: or caption::.
 */
#pragma once

// The names of the controls of the program's windows. They are also the keys of their captions
// in config.xml, so they are spelt as they have always been. Arrays of controls share one name
// and tell their elements apart by index.
namespace mx::control {

// Each name is a character array with static storage, so a table may keep a plain pointer to it
// for the whole run. Being inline, it is one object however many sources include this header.
inline constexpr char ArretMoteur[] = "ArretMoteur";
// Bound to the dead band parameter. Quick Set does not go through this box: its dead band of 1 is
// below what may be typed, so it is handed straight to ProgramValues.
inline constexpr char BandeMorte[] = "BandeMorte";
inline constexpr char CancelRead[] = "CancelRead";
inline constexpr char CheckOverid[] = "CheckOverid";
// Its click checks the high voltage, then the low one, then that low is strictly below high, then
// the delay, and writes the three together only when all pass. Two equal voltages, such as 24 and
// 24, are refused.
inline constexpr char CommandPrgVoltage[] = "CommandPrgVoltage";
inline constexpr char Commande[] = "Commande";
inline constexpr char Commentaires[] = "Commentaires";
inline constexpr char ConnectDevice[] = "ConnectDevice";
inline constexpr char ConfigurationNotes[] = "ConfigurationNotes";
inline constexpr char DateModification[] = "DateModification";
inline constexpr char DureeMoyenne[] = "DureeMoyenne";
inline constexpr char DureeTotaleCommande[] = "DureeTotaleCommande";
inline constexpr char Etalonnage[] = "Etalonnage";
inline constexpr char EtalonnagePointBas[] = "EtalonnagePointBas";
// Lower-case p, unlike EtalonnagePointBas: the pair cannot be derived from one another by swapping
// Bas and Haut.
inline constexpr char EtalonnagepointHaut[] = "EtalonnagepointHaut";
inline constexpr char ExitEtalonnage[] = "ExitEtalonnage";
inline constexpr char Frame1[] = "Frame1";
inline constexpr char Frame6[] = "Frame6";
inline constexpr char FrameCPUCTN[] = "FrameCPUCTN";
inline constexpr char FrameDates[] = "FrameDates";
inline constexpr char FrameLiveCalibration[] = "FrameLiveCalibration";
inline constexpr char FrameMessage[] = "FrameMessage";
inline constexpr char FrameNumeroSerie[] = "FrameNumeroSerie";
inline constexpr char FramePWM[] = "FramePWM";
inline constexpr char Image1[] = "Image1";
// Spelt without the second l of Label, here and in the caption namespace, so a search for "Label"
// misses it.
inline constexpr char LabeAction[] = "LabeAction";
inline constexpr char Label0[] = "Label0";
inline constexpr char Label100[] = "Label100";
inline constexpr char Label15[] = "Label15";
inline constexpr char LabelBandeMorte[] = "LabelBandeMorte";
inline constexpr char LabelBandeMorteTop[] = "LabelBandeMorteTop";
inline constexpr char LabelCommentaires[] = "LabelCommentaires";
inline constexpr char LabelConnectHelp[] = "LabelConnectHelp";
inline constexpr char LabelOthersHidden[] = "LabelOthersHidden";
inline constexpr char LabelCourantMax[] = "LabelCourantMax";
inline constexpr char LabelCurrentLimit[] = "LabelCurrentLimit";
inline constexpr char LabelDateActivation[] = "LabelDateActivation";
inline constexpr char LabelDateModification[] = "LabelDateModification";
inline constexpr char LabelDeadBand[] = "LabelDeadBand";
inline constexpr char LabelDecrease[] = "LabelDecrease";
inline constexpr char LabelDureeMoyenne[] = "LabelDureeMoyenne";
inline constexpr char LabelDureeTotaleCommande[] = "LabelDureeTotaleCommande";
inline constexpr char LabelEtalonnagePointBas[] = "LabelEtalonnagePointBas";
inline constexpr char LabelEtalonnagePointHaut[] = "LabelEtalonnagePointHaut";
inline constexpr char LabelIMotor[] = "LabelIMotor";
inline constexpr char LabelIncrease[] = "LabelIncrease";
inline constexpr char LabelLimit[] = "LabelLimit";
inline constexpr char LabelLiveCounts[] = "LabelLiveCounts";
inline constexpr char LabelLiveCurrent[] = "LabelLiveCurrent";
inline constexpr char LabelLivePercent[] = "LabelLivePercent";
inline constexpr char LabelMode[] = "LabelMode";
inline constexpr char LabelNbCommandesMoteur[] = "LabelNbCommandesMoteur";
inline constexpr char LabelNbTours[] = "LabelNbTours";
inline constexpr char LabelNumeroCommande[] = "LabelNumeroCommande";
inline constexpr char LabelPosition[] = "LabelPosition";
inline constexpr char LabelPower[] = "LabelPower";
inline constexpr char LabelRangeAction[] = "LabelRangeAction";
inline constexpr char LabelRangeBandeMorte[] = "LabelRangeBandeMorte";
inline constexpr char LabelRepos[] = "LabelRepos";
inline constexpr char LabelStatus[] = "LabelStatus";
inline constexpr char LabelTempoTension[] = "LabelTempoTension";
inline constexpr char LabelTensionBasse[] = "LabelTensionBasse";
inline constexpr char LabelTensionhaute[] = "LabelTensionhaute";
inline constexpr char LabelUnitePoint[] = "LabelUnitePoint";
inline constexpr char LabelUnites[] = "LabelUnites";
inline constexpr char LabelValue20[] = "LabelValue20";
inline constexpr char LabelValue20Reel[] = "LabelValue20Reel";
inline constexpr char LabelValue4[] = "LabelValue4";
inline constexpr char LabelVersion[] = "LabelVersion";
inline constexpr char Labelctn[] = "Labelctn";
inline constexpr char Labeldatemod[] = "Labeldatemod";
inline constexpr char Labelvaldatemod[] = "Labelvaldatemod";
inline constexpr char LeResume[] = "LeResume";
inline constexpr char LectureContinu[] = "LectureContinu";
inline constexpr char Line1[] = "Line1";
inline constexpr char Line2[] = "Line2";
inline constexpr char Lire[] = "Lire";
inline constexpr char ListeLangues[] = "ListeLangues";
// The selected index is passed on whenever an entry limit is asked for, so changing the unit can
// change whether a number already typed is accepted. Quick Set selects index 1 and then runs
// ListeUnites_Click itself, because the range has to restart from zeroes even when that unit was
// already selected.
inline constexpr char ListeUnites[] = "ListeUnites";
inline constexpr char LiveCounts[] = "LiveCounts";
inline constexpr char LiveCurrent[] = "LiveCurrent";
inline constexpr char LivePercent[] = "LivePercent";
inline constexpr char Listetorq[] = "Listetorq";
inline constexpr char Message[] = "Message";
inline constexpr char MnuAide[] = "MnuAide";
inline constexpr char MnuModeAide[] = "MnuModeAide";
inline constexpr char MnuRapport[] = "MnuRapport";
inline constexpr char MnuTrend[] = "MnuTrend";
// Quick Set selects index 0 here before its first Etalonnage_Click, so the calibration does not
// depend on the mode the user had left.
inline constexpr char ModeCalibration[] = "ModeCalibration";
inline constexpr char MoteurMoins[] = "MoteurMoins";
inline constexpr char MoteurPlus[] = "MoteurPlus";
inline constexpr char NbCommandesMoteur[] = "NbCommandesMoteur";
// Shows the serial number read from the actuator; the one being typed is in ValeurNumeroSerie. The
// success message of serial number programming quotes this text after the read back, not the typed
// one.
inline constexpr char NumeroSerie[] = "NumeroSerie";
inline constexpr char PrintReport[] = "PrintReport";
// Its click needs values already read from the actuator, because the question it asks shows the
// present number beside the new one, as in "1200 -> 1201".
inline constexpr char ProgNumeroSerie[] = "ProgNumeroSerie";
inline constexpr char Programmer[] = "Programmer";
inline constexpr char ProgressBar1[] = "ProgressBar1";
inline constexpr char ProgressBar2[] = "ProgressBar2";
inline constexpr char ProgressBar3[] = "ProgressBar3";
inline constexpr char ProgressLecture[] = "ProgressLecture";
// Its click is refused while a calibration is in progress: Quick Set enters and completes one by
// calling Etalonnage_Click twice, and the first call would otherwise end the one under way.
inline constexpr char QSNQuickSet[] = "QSNQuickSet";
inline constexpr char Rapport[] = "Rapport";
inline constexpr char RazCompteurs[] = "RazCompteurs";
inline constexpr char RazCtn[] = "RazCtn";
inline constexpr char RefreshList[] = "RefreshList";
inline constexpr char SetRange[] = "SetRange";
inline constexpr char ShapeBorder[] = "ShapeBorder";
inline constexpr char ShapeLabelEtalonnagePointBas[] = "ShapeLabelEtalonnagePointBas";
inline constexpr char ShapeLabelEtalonnagePointHaut[] = "ShapeLabelEtalonnagePointHaut";
inline constexpr char ShapeMoteurMoins[] = "ShapeMoteurMoins";
inline constexpr char ShapeMoteurPlus[] = "ShapeMoteurPlus";
inline constexpr char ShapeProgrammer[] = "ShapeProgrammer";
inline constexpr char ShapeSetRange[] = "ShapeSetRange";
inline constexpr char Sortir[] = "Sortir";
inline constexpr char TabConfiguration[] = "TabConfiguration";
inline constexpr char TabDisplay[] = "TabDisplay";
inline constexpr char TabMaintenance[] = "TabMaintenance";
inline constexpr char TabSetRange[] = "TabSetRange";
inline constexpr char Tabulations[] = "Tabulations";
inline constexpr char TextCurrentLimit[] = "TextCurrentLimit";
inline constexpr char Text_Decrease[] = "Text_Decrease";
inline constexpr char Text_IMotor[] = "Text_IMotor";
// Lower-case i, whereas Text_Decrease has a capital D.
inline constexpr char Text_increase[] = "Text_increase";
inline constexpr char Text_power[] = "Text_power";
inline constexpr char Timer1[] = "Timer1";
inline constexpr char TimerLecture[] = "TimerLecture";
inline constexpr char TimerLiveCalibration[] = "TimerLiveCalibration";
inline constexpr char ValeurAction[] = "ValeurAction";
// Quick Set keeps the user's maximum current instead of a default. It is validated before anything
// is sent, then read from this box and validated again after the calibration, whose own read may
// have refreshed it.
inline constexpr char ValeurCourantMax[] = "ValeurCourantMax";
// A control array of two elements, one per unit column, each bound to its own parameter. An index
// is therefore needed to reach the value of one column.
inline constexpr char ValeurEtalonnageBas[] = "ValeurEtalonnageBas";
// Paired with ValeurEtalonnageBas, column by column. Quick Set puts 200 in element 1 here and 20
// in element 1 there, after setting both elements 0 to "0".
inline constexpr char ValeurEtalonnageHaut[] = "ValeurEtalonnageHaut";
// Two columns like ValeurEtalonnageHaut, but bound to no parameter: Fields keeps its number and
// applies no entry limits to it.
inline constexpr char ValeurEtalonnageHautReel[] = "ValeurEtalonnageHautReel";
// Holds a number of turns, not a stored parameter, so Fields::withinLimits asks only that it be
// numeric. Quick Set types 1 here and in ValeurEtalonnageTopHaut, one turn to each point.
inline constexpr char ValeurEtalonnageTopBas[] = "ValeurEtalonnageTopBas";
inline constexpr char ValeurEtalonnageTopHaut[] = "ValeurEtalonnageTopHaut";
// The typed serial number. Anything above 2147483647, the largest signed 32-bit value, is refused
// with its own message before the parameter's limits are looked at.
inline constexpr char ValeurNumeroSerie[] = "ValeurNumeroSerie";
inline constexpr char ValeurPointHaut[] = "ValeurPointHaut";
inline constexpr char ValeurPosition[] = "ValeurPosition";
inline constexpr char ValeurRepos[] = "ValeurRepos";
inline constexpr char ValeurSetPoint[] = "ValeurSetPoint";
inline constexpr char ValeurTempoTension[] = "ValeurTempoTension";
inline constexpr char ValeurTensionBasse[] = "ValeurTensionBasse";
// Lower-case h, while ValeurTensionBasse has a capital B. Its typed number, not its stored word,
// is what the low voltage is compared with.
inline constexpr char ValeurTensionhaute[] = "ValeurTensionhaute";
inline constexpr char Version[] = "Version";
inline constexpr char ViewAll[] = "ViewAll";
inline constexpr char cmdAutotest[] = "cmdAutotest";
inline constexpr char cmdOK[] = "cmdOK";
inline constexpr char cmdSysInfo[] = "cmdSysInfo";
inline constexpr char ctn_text[] = "ctn_text";
inline constexpr char lblBuild[] = "lblBuild";
inline constexpr char lblDeviceLibrary[] = "lblDeviceLibrary";
inline constexpr char lblTitle[] = "lblTitle";
inline constexpr char lblVersion[] = "lblVersion";
inline constexpr char mnuApropos[] = "mnuApropos";
inline constexpr char mnuConnect[] = "mnuConnect";
inline constexpr char mnuPreferences[] = "mnuPreferences";
// Begins with nmu, as nmuparametres does, where the other menu names begin with mnu: a search by
// prefix has to look for both.
inline constexpr char nmuBootLoad[] = "nmuBootLoad";
inline constexpr char nmuparametres[] = "nmuparametres";
inline constexpr char picIcon[] = "picIcon";

// The File menu and the window that shows a saved configuration or a comparison.
inline constexpr char mnuFile[] = "mnuFile";
// Saving takes what the last full read found and is refused when that read did not complete, so a
// file never mixes values from a partial read.
inline constexpr char mnuSaveConfiguration[] = "mnuSaveConfiguration";
inline constexpr char mnuOpenConfiguration[] = "mnuOpenConfiguration";
inline constexpr char mnuCompareConfiguration[] = "mnuCompareConfiguration";
inline constexpr char mnuRestoreConfiguration[] = "mnuRestoreConfiguration";
// Saves the settings alone, without what identifies one actuator, so that the file can serve for
// any actuator of the product.
inline constexpr char mnuSaveTemplate[] = "mnuSaveTemplate";
inline constexpr char mnuApplyToAll[] = "mnuApplyToAll";
inline constexpr char mnuOpenDataLog[] = "mnuOpenDataLog";
inline constexpr char LabelConfiguration[] = "LabelConfiguration";
inline constexpr char TableConfiguration[] = "TableConfiguration";
// Belongs to the showing of a restore plan: ConfigurationFiles::show returns true only there, when
// the user asked for the rows to be written.
inline constexpr char CommandWriteConfiguration[] = "CommandWriteConfiguration";
inline constexpr char CommandCloseConfiguration[] = "CommandCloseConfiguration";
// Meant for a file shown by Open; ConfigurationFiles keeps that condition in editOffered_, since
// the same window also shows comparisons and plans.
inline constexpr char CommandEditConfiguration[] = "CommandEditConfiguration";
// The window that edits a saved file's settings without an actuator.
inline constexpr char LabelEditTitle[] = "LabelEditTitle";
inline constexpr char LabelEditSetting[] = "LabelEditSetting";
inline constexpr char TextEditSetting[] = "TextEditSetting";
inline constexpr char LabelEditUnit[] = "LabelEditUnit";
inline constexpr char LabelEditProblem[] = "LabelEditProblem";
inline constexpr char TableEditOthers[] = "TableEditOthers";
inline constexpr char CommandSaveEdited[] = "CommandSaveEdited";
inline constexpr char CommandCloseEdited[] = "CommandCloseEdited";

// The production report dialog's button of the PDF report.
inline constexpr char PrintPdfReport[] = "PrintPdfReport";

// The History window: the events of an actuator.
inline constexpr char mnuHistory[] = "mnuHistory";
inline constexpr char LabelHistorySerial[] = "LabelHistorySerial";
inline constexpr char TextHistorySerial[] = "TextHistorySerial";
inline constexpr char LabelHistoryOperation[] = "LabelHistoryOperation";
inline constexpr char ListHistoryOperation[] = "ListHistoryOperation";
inline constexpr char CommandHistoryList[] = "CommandHistoryList";
inline constexpr char LabelHistorySource[] = "LabelHistorySource";
inline constexpr char TableHistory[] = "TableHistory";
inline constexpr char CommandHistoryOpen[] = "CommandHistoryOpen";
inline constexpr char CommandHistoryMark[] = "CommandHistoryMark";
inline constexpr char CommandHistoryCompare[] = "CommandHistoryCompare";
inline constexpr char CommandHistoryActuator[] = "CommandHistoryActuator";
inline constexpr char CommandHistoryClose[] = "CommandHistoryClose";

}  // namespace mx::control

// The captions some controls are drawn with, before the language pass translates them: the
// summary and the report take their labels from them, in the window and on the command line.
namespace mx::caption {

// These texts are the source wording, accents included, from which the translation starts.
// Changing one changes what is looked up, not only what is drawn.
inline constexpr char FramePWM[] = "Contrôle de l'action";
inline constexpr char LabeAction[] = "Action  (Secs)";
inline constexpr char LabelBandeMorteTop[] = "Dead Band (Tops)";
// The caption is the serial number's, whatever the identifier suggests; go by the text when
// choosing a label for the summary or the report.
inline constexpr char LabelDateActivation[] = "N° de série";
inline constexpr char LabelNumeroCommande[] = "N° de Commande";
inline constexpr char LabelRepos[] = "Repos  (Secs)";
inline constexpr char LabelVersion[] = "Version";
inline constexpr char LectureContinu[] = "Lecture en continu";

// The keys of the tab titles, by tab.
inline constexpr const char* kTabTitles[] = {"Display", "Set Range", "Configuration",
                                             "Maintenance"};

}  // namespace mx::caption
