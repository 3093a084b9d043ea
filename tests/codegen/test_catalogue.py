"""Checks the catalogue and the generated files against the published API:
table sizes and entry order, the index and trace id of every generated
export, every constant with its value, the generated header's definitions,
the committed API reference, and that an unchanged catalogue rewrites nothing.

Run with: python3 test_catalogue.py <source dir> <build dir>
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = BUILD_DIR = None

ENTRY_ORDER = {
    "TovarWrapper": """
init InitWithOptions InitializeWithChannels close reset self_test error_query error_message
revision_query GetError ClearError ErrorHandler LockSession UnlockSession GetChannelName
GetNextInterchangeWarning ResetInterchangeCheck ClearInterchangeWarnings GetNextCoercionRecord
InvalidateAllAttributes ResetWithDefaults Disable Commit GetHardwareState WaitUntilDone IsDone
ResetDevice ConfigureOperationMode ConfigureOutputMode ConfigureReferenceClock
ConfigureOutputImpedance ConfigureOutputEnabled ConfigureChannels InitiateGeneration
AbortGeneration ConfigureStandardWaveform DefineUserStandardWaveform ClearUserStandardWaveform
ConfigureFrequency ConfigureAmplitude QueryArbWfmCapabilities CreateWaveformF64
CreateWaveformI16 CreateWaveformComplexF64 CreateWaveformFromFileI16 CreateWaveformFromFileF64
CreateWaveformFromFileHWS ConfigureSampleRate ConfigureArbWaveform ClearArbWaveform
AllocateNamedWaveform SetNamedWaveformNextWritePosition WriteNamedWaveformF64
WriteNamedWaveformI16 WriteNamedWaveformComplexF64 WriteNamedWaveformComplexI16
DeleteNamedWaveform QueryArbSeqCapabilities CreateArbSequence CreateAdvancedArbSequence
ConfigureArbSequence ClearArbSequence ClearArbMemory QueryFreqListCapabilities CreateFreqList
ConfigureFreqList ClearFreqList WriteScript DeleteScript ExportSignal RouteSignalOut
SendSoftwareEdgeTrigger ConfigureDigitalEdgeStartTrigger ConfigureSoftwareEdgeStartTrigger
DisableStartTrigger ConfigureP2PEndpointFullnessStartTrigger ConfigureDigitalEdgeScriptTrigger
ConfigureDigitalLevelScriptTrigger ConfigureSoftwareEdgeScriptTrigger DisableScriptTrigger
ConfigureClockMode AdjustSampleClockRelativeDelay AllocateWaveform SetWaveformNextWritePosition
WriteWaveform WriteBinary16Waveform WriteWaveformComplexF64 WriteComplexBinary16Waveform
InitExtCal InitializeOscillatorFrequencyCalibration InitializeAnalogOutputCalibration
InitializeCalADCCalibration InitializeFlatnessCalibration CloseExtCal SelfCal
RestoreLastExtCalConstants GetSelfCalSupported GetSelfCalLastDateAndTime
GetExtCalLastDateAndTime GetSelfCalLastTemp GetExtCalLastTemp GetExtCalRecommendedInterval
ChangeExtCalPassword SetCalUserDefinedInfo GetCalUserDefinedInfo GetCalUserDefinedInfoMaxSize
ReadCurrentTemperature ReadCalADC WriteBinary16AnalogStaticValue CalAdjustMainPathPreAmpOffset
CalAdjustMainPathPreAmpGain CalAdjustMainPathPostAmpGainAndOffset CalAdjustDirectPathGain
CalAdjustMainPathOutputImpedance CalAdjustDirectPathOutputImpedance
CalAdjustOscillatorFrequency CalAdjustADC CalAdjustFlatness
ConfigureCustomFIRFilterCoefficients GetFIRFilterCoefficients GetStreamEndpointHandle
ManualEnableP2PStream WriteP2PEndpointI16 ConfigureSynchronization EnableDigitalPatterning
DisableDigitalPatterning EnableDigitalFilter DisableDigitalFilter EnableAnalogFilter
DisableAnalogFilter ConfigureSampleClockSource ConfigureTriggerMode SetAttributeViInt64
CheckAttributeViInt64 GetAttributeViInt64 SetAttributeViInt32 SetAttributeViReal64
SetAttributeViString SetAttributeViBoolean SetAttributeViSession CheckAttributeViInt32
CheckAttributeViReal64 CheckAttributeViString CheckAttributeViBoolean CheckAttributeViSession
GetAttributeViInt32 GetAttributeViReal64 GetAttributeViString GetAttributeViBoolean
GetAttributeViSession ResetAttribute
""",
    "TovarPrivateWrapper": """
ConfigureDigitalGainAndOffset CreateWaveformWDT CreateWDTArbWaveform WriteWDTWaveform
WriteComplexWDTWaveform GetTaskioTask WriteNamedWaveformWDT WriteNamedWaveformComplexWDT
CreateAdvancedFreqList ConfigureDigitalLevelPauseTrigger DisablePauseTrigger ReadQuartzMemory
SetConfigList CheckWfmNameSize GetOpenSessionsInformation SetCloseFunctionPointer
""",
    "TovarObsoleteWrapper": """
IviInit IviClose GetErrorInfo ClearErrorInfo EnableOutput DisableOutput ConfigureTrigger
SendSWTrigger CreateArbWaveform CreateBinary16ArbWaveform ConfigureGain ConfigureRefClockSource
ConfigureRefClockFrequency ConfigureUpdateClockSource SendSoftwareTrigger
ConfigureTriggerSource CalAdjustCalADC
""",
    "TovarFDWrapper": """
init InitWithOptions InitializeWithChannels close InitExtCal CloseExtCal GetError
GetErrorMessage CreateWaveformComplexF64 WriteWaveformComplexF64 WriteNamedWaveformComplexF64
""",
    "TovarInternalIviWrapper": """
ConfigureSampleClockOutputEnabled ConfigureSampleClockInputSource ConfigureStartTrigger
CreateChannelArbWaveform CreateChannelArbWaveform16 CreateChannelArbWaveform32
ConfigureSparseMarker GetSparseMarkerName GetSparseMarkerIndexes SetSparseMarkerIndexes
DisableAllSparseMarkers
""",
    "setFDRTTLSWrapper": """
SetFDRTTLSIndex
""",
}

EXPORTS = {
    "TovarWrapper": """
Tovar_reset:4:4 Tovar_self_test:7:5 Tovar_error_query:8:6 Tovar_revision_query:9:8
Tovar_ClearError:66:10 Tovar_LockSession:5:12 Tovar_UnlockSession:6:13
Tovar_GetChannelName:89:14 Tovar_GetNextInterchangeWarning:84:15
Tovar_ResetInterchangeCheck:85:16 Tovar_ClearInterchangeWarnings:86:17
Tovar_GetNextCoercionRecord:87:18 Tovar_InvalidateAllAttributes:88:19
Tovar_ResetWithDefaults:90:20 Tovar_Disable:91:21 Tovar_Commit:92:22
Tovar_GetHardwareState:97:23 Tovar_WaitUntilDone:98:24 Tovar_IsDone:99:25
Tovar_ResetDevice:129:26 Tovar_ConfigureOperationMode:11:27 Tovar_ConfigureOutputMode:10:28
Tovar_ConfigureReferenceClock:13:29 Tovar_ConfigureOutputImpedance:15:30
Tovar_ConfigureOutputEnabled:16:31 Tovar_ConfigureChannels:170:32
Tovar_InitiateGeneration:19:33 Tovar_AbortGeneration:20:34
Tovar_ConfigureStandardWaveform:21:35 Tovar_DefineUserStandardWaveform:22:36
Tovar_ClearUserStandardWaveform:23:37 Tovar_ConfigureFrequency:24:38
Tovar_ConfigureAmplitude:25:39 Tovar_QueryArbWfmCapabilities:26:40
Tovar_CreateWaveformF64:138:41 Tovar_CreateWaveformI16:139:42
Tovar_CreateWaveformComplexF64:159:43 Tovar_CreateWaveformFromFileI16:135:44
Tovar_CreateWaveformFromFileF64:136:45 Tovar_CreateWaveformFromFileHWS:137:46
Tovar_ConfigureSampleRate:29:47 Tovar_ConfigureArbWaveform:31:48 Tovar_ClearArbWaveform:33:49
Tovar_AllocateNamedWaveform:141:50 Tovar_SetNamedWaveformNextWritePosition:142:51
Tovar_WriteNamedWaveformF64:143:52 Tovar_WriteNamedWaveformI16:144:53
Tovar_WriteNamedWaveformComplexF64:166:54 Tovar_WriteNamedWaveformComplexI16:161:55
Tovar_DeleteNamedWaveform:146:56 Tovar_QueryArbSeqCapabilities:34:57
Tovar_CreateArbSequence:35:58 Tovar_CreateAdvancedArbSequence:36:59
Tovar_ConfigureArbSequence:37:60 Tovar_ClearArbSequence:38:61 Tovar_ClearArbMemory:39:62
Tovar_QueryFreqListCapabilities:40:63 Tovar_CreateFreqList:41:64 Tovar_ConfigureFreqList:42:65
Tovar_ClearFreqList:43:66 Tovar_WriteScript:147:67 Tovar_DeleteScript:148:68
Tovar_ExportSignal:50:69 Tovar_RouteSignalOut:49:70 Tovar_SendSoftwareEdgeTrigger:149:71
Tovar_ConfigureDigitalEdgeStartTrigger:150:72 Tovar_ConfigureSoftwareEdgeStartTrigger:151:73
Tovar_DisableStartTrigger:152:74 Tovar_ConfigureP2PEndpointFullnessStartTrigger:176:75
Tovar_ConfigureDigitalEdgeScriptTrigger:153:76 Tovar_ConfigureDigitalLevelScriptTrigger:154:77
Tovar_ConfigureSoftwareEdgeScriptTrigger:155:78 Tovar_DisableScriptTrigger:156:79
Tovar_ConfigureClockMode:51:80 Tovar_AdjustSampleClockRelativeDelay:131:81
Tovar_AllocateWaveform:93:82 Tovar_SetWaveformNextWritePosition:94:83 Tovar_WriteWaveform:95:84
Tovar_WriteBinary16Waveform:96:85 Tovar_WriteWaveformComplexF64:160:86
Tovar_WriteComplexBinary16Waveform:165:87 Tovar_InitializeOscillatorFrequencyCalibration:101:89
Tovar_InitializeAnalogOutputCalibration:102:90 Tovar_InitializeCalADCCalibration:103:91
Tovar_InitializeFlatnessCalibration:163:92 Tovar_SelfCal:105:94
Tovar_RestoreLastExtCalConstants:106:95 Tovar_GetSelfCalSupported:107:96
Tovar_GetSelfCalLastDateAndTime:108:97 Tovar_GetExtCalLastDateAndTime:109:98
Tovar_GetSelfCalLastTemp:110:99 Tovar_GetExtCalLastTemp:111:100
Tovar_GetExtCalRecommendedInterval:112:101 Tovar_ChangeExtCalPassword:113:102
Tovar_SetCalUserDefinedInfo:114:103 Tovar_GetCalUserDefinedInfo:115:104
Tovar_GetCalUserDefinedInfoMaxSize:116:105 Tovar_ReadCurrentTemperature:117:106
Tovar_ReadCalADC:118:107 Tovar_WriteBinary16AnalogStaticValue:119:108
Tovar_CalAdjustMainPathPreAmpOffset:121:109 Tovar_CalAdjustMainPathPreAmpGain:122:110
Tovar_CalAdjustMainPathPostAmpGainAndOffset:123:111 Tovar_CalAdjustDirectPathGain:124:112
Tovar_CalAdjustMainPathOutputImpedance:125:113 Tovar_CalAdjustDirectPathOutputImpedance:126:114
Tovar_CalAdjustOscillatorFrequency:127:115 Tovar_CalAdjustADC:172:116
Tovar_CalAdjustFlatness:164:117 Tovar_ConfigureCustomFIRFilterCoefficients:133:118
Tovar_GetFIRFilterCoefficients:134:119 Tovar_GetStreamEndpointHandle:175:120
Tovar_ManualEnableP2PStream:181:121 Tovar_WriteP2PEndpointI16:180:122
Tovar_ConfigureSynchronization:46:123 Tovar_EnableDigitalPatterning:52:124
Tovar_DisableDigitalPatterning:53:125 Tovar_EnableDigitalFilter:54:126
Tovar_DisableDigitalFilter:55:127 Tovar_EnableAnalogFilter:56:128
Tovar_DisableAnalogFilter:57:129 Tovar_ConfigureSampleClockSource:59:130
Tovar_ConfigureTriggerMode:60:131 Tovar_SetAttributeViInt64:177:132
Tovar_CheckAttributeViInt64:178:133 Tovar_GetAttributeViInt64:179:134
Tovar_SetAttributeViInt32:67:135 Tovar_SetAttributeViReal64:68:136
Tovar_SetAttributeViString:69:137 Tovar_SetAttributeViBoolean:70:138
Tovar_SetAttributeViSession:71:139 Tovar_CheckAttributeViInt32:72:140
Tovar_CheckAttributeViReal64:73:141 Tovar_CheckAttributeViString:74:142
Tovar_CheckAttributeViBoolean:75:143 Tovar_CheckAttributeViSession:76:144
Tovar_GetAttributeViInt32:77:145 Tovar_GetAttributeViReal64:78:146
Tovar_GetAttributeViString:79:147 Tovar_GetAttributeViBoolean:80:148
Tovar_GetAttributeViSession:81:149 Tovar_ResetAttribute:174:150
""",
    "TovarPrivateWrapper": """
Tovar_ConfigureDigitalGainAndOffset:169:0 Tovar_CreateWaveformWDT:140:1
Tovar_CreateWDTArbWaveform:120:2 Tovar_WriteWDTWaveform:130:3
Tovar_WriteComplexWDTWaveform:167:4 Tovar_GetTaskioTask:132:5 Tovar_WriteNamedWaveformWDT:145:6
Tovar_WriteNamedWaveformComplexWDT:168:7 Tovar_CreateAdvancedFreqList:162:8
Tovar_ConfigureDigitalLevelPauseTrigger:157:9 Tovar_DisablePauseTrigger:158:10
Tovar_ReadQuartzMemory:171:11 Tovar_SetConfigList:173:12 Tovar_CheckWfmNameSize:-:13
""",
    "TovarObsoleteWrapper": """
Tovar_IviInit:-:0 Tovar_IviClose:-:1 Tovar_GetErrorInfo:63:2 Tovar_ClearErrorInfo:64:3
Tovar_EnableOutput:17:4 Tovar_DisableOutput:18:5 Tovar_ConfigureTrigger:44:6
Tovar_SendSWTrigger:47:7 Tovar_CreateArbWaveform:27:8 Tovar_CreateBinary16ArbWaveform:28:9
Tovar_ConfigureGain:30:10 Tovar_ConfigureRefClockSource:12:11
Tovar_ConfigureRefClockFrequency:14:12 Tovar_ConfigureUpdateClockSource:58:13
Tovar_SendSoftwareTrigger:48:14 Tovar_ConfigureTriggerSource:45:15 Tovar_CalAdjustCalADC:128:16
""",
    "TovarInternalIviWrapper": """
Tovar_ConfigureSampleClockOutputEnabled:182:0 Tovar_ConfigureSampleClockInputSource:183:1
Tovar_ConfigureStartTrigger:184:2 Tovar_CreateChannelArbWaveform:185:3
Tovar_CreateChannelArbWaveform16:186:4 Tovar_CreateChannelArbWaveform32:187:5
Tovar_ConfigureSparseMarker:188:6 Tovar_GetSparseMarkerName:189:7
Tovar_GetSparseMarkerIndexes:190:8 Tovar_SetSparseMarkerIndexes:191:9
Tovar_DisableAllSparseMarkers:192:10
""",
    "TovarFDWrapper": """
FD_Tovar_GetErrorMessage:61:7 FD_Tovar_CreateWaveformComplexF64:159:8
FD_Tovar_WriteWaveformComplexF64:160:9 FD_Tovar_WriteNamedWaveformComplexF64:166:10
""",
}
DEFINES = """
TOVAR_ATTR_RANGE_CHECK=1050002 TOVAR_ATTR_QUERY_INSTRUMENT_STATUS=1050003
TOVAR_ATTR_CACHE=1050004 TOVAR_ATTR_SIMULATE=1050005 TOVAR_ATTR_RECORD_COERCIONS=1050006
TOVAR_ATTR_DRIVER_SETUP=1050007 TOVAR_ATTR_INTERCHANGE_CHECK=1050021
TOVAR_ATTR_CHANNEL_COUNT=1050203 TOVAR_ATTR_SPECIFIC_DRIVER_PREFIX=1050302
TOVAR_ATTR_IO_RESOURCE_DESCRIPTOR=1050304 TOVAR_ATTR_LOGICAL_NAME=1050305
TOVAR_ATTR_SUPPORTED_INSTRUMENT_MODELS=1050327 TOVAR_ATTR_GROUP_CAPABILITIES=1050401
TOVAR_ATTR_INSTRUMENT_FIRMWARE_REVISION=1050510 TOVAR_ATTR_INSTRUMENT_MANUFACTURER=1050511
TOVAR_ATTR_INSTRUMENT_MODEL=1050512 TOVAR_ATTR_SPECIFIC_DRIVER_VENDOR=1050513
TOVAR_ATTR_SPECIFIC_DRIVER_DESCRIPTION=1050514
TOVAR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION=1050515
TOVAR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION=1050516
TOVAR_ATTR_SPECIFIC_DRIVER_REVISION=1050551 TOVAR_ATTR_OUTPUT_MODE=1250001
TOVAR_ATTR_OUTPUT_ENABLED=1250003 TOVAR_ATTR_OUTPUT_IMPEDANCE=1250004
TOVAR_ATTR_OPERATION_MODE=1250005 TOVAR_ATTR_FUNC_WAVEFORM=1250101
TOVAR_ATTR_FUNC_AMPLITUDE=1250102 TOVAR_ATTR_FUNC_DC_OFFSET=1250103
TOVAR_ATTR_FUNC_FREQUENCY=1250104 TOVAR_ATTR_FUNC_START_PHASE=1250105
TOVAR_ATTR_FUNC_DUTY_CYCLE_HIGH=1250106 TOVAR_ATTR_ARB_WAVEFORM_HANDLE=1250201
TOVAR_ATTR_ARB_GAIN=1250202 TOVAR_ATTR_ARB_OFFSET=1250203 TOVAR_ATTR_ARB_SAMPLE_RATE=1250204
TOVAR_ATTR_MAX_NUM_WAVEFORMS=1250205 TOVAR_ATTR_WAVEFORM_QUANTUM=1250206
TOVAR_ATTR_MIN_WAVEFORM_SIZE=1250207 TOVAR_ATTR_MAX_WAVEFORM_SIZE=1250208
TOVAR_ATTR_ARB_FREQUENCY=1250209 TOVAR_ATTR_ARB_SEQUENCE_HANDLE=1250211
TOVAR_ATTR_MAX_NUM_SEQUENCES=1250212 TOVAR_ATTR_MIN_SEQUENCE_LENGTH=1250213
TOVAR_ATTR_MAX_SEQUENCE_LENGTH=1250214 TOVAR_ATTR_MAX_LOOP_COUNT=1250215
TOVAR_ATTR_TRIGGER_SOURCE=1250302 TOVAR_ATTR_BURST_COUNT=1250350
TOVAR_ATTR_ID_QUERY_RESPONSE=1150001 TOVAR_ATTR_DIGITAL_PATTERN_ENABLED=1150101
TOVAR_ATTR_DIGITAL_FILTER_ENABLED=1150102 TOVAR_ATTR_ANALOG_FILTER_ENABLED=1150103
TOVAR_ATTR_FILTER_CORRECTION_FREQUENCY=1150104 TOVAR_ATTR_SYNC_DUTY_CYCLE_HIGH=1150105
TOVAR_ATTR_REF_CLOCK_FREQUENCY=1150107 TOVAR_ATTR_TRIGGER_MODE=1150108
TOVAR_ATTR_ACTUAL_ARB_SAMPLE_RATE=1150109 TOVAR_ATTR_CLOCK_MODE=1150110
TOVAR_ATTR_SYNCHRONIZATION=1150111 TOVAR_ATTR_SAMPLE_CLOCK_SOURCE=1150112
TOVAR_ATTR_REFERENCE_CLOCK_SOURCE=1150113 TOVAR_ATTR_FREQ_LIST_HANDLE=1150208
TOVAR_ATTR_MAX_NUM_FREQ_LISTS=1150209 TOVAR_ATTR_MIN_FREQ_LIST_LENGTH=1150210
TOVAR_ATTR_MAX_FREQ_LIST_LENGTH=1150211 TOVAR_ATTR_MIN_FREQ_LIST_DURATION=1150212
TOVAR_ATTR_MAX_FREQ_LIST_DURATION=1150213 TOVAR_ATTR_FREQ_LIST_DURATION_QUANTUM=1150214
TOVAR_ATTR_BUS_TYPE=1150215 TOVAR_ATTR_VIDEO_WAVEFORM_TYPE=1150216
TOVAR_ATTR_DIGITAL_FILTER_INTERPOLATION_FACTOR=1150218
TOVAR_ATTR_EXPORTED_SAMPLE_CLOCK_DIVISOR=1150219 TOVAR_ATTR_LOAD_IMPEDANCE=1150220
TOVAR_ATTR_TASKIO_TASK=1150221 TOVAR_ATTR_ANALOG_PATH=1150222 TOVAR_ATTR_GAIN_DAC_VALUE=1150223
TOVAR_ATTR_OFFSET_DAC_VALUE=1150224 TOVAR_ATTR_OSCILLATOR_FREQ_DAC_VALUE=1150225
TOVAR_ATTR_CAL_ADC_INPUT=1150227 TOVAR_ATTR_PRE_AMPLIFIER_ATTENUATION=1150228
TOVAR_ATTR_POST_AMPLIFIER_ATTENUATION=1150229
TOVAR_ATTR_EXPORTED_SAMPLE_CLOCK_TIMEBASE_DIVISOR=1150230
TOVAR_ATTR_SAMPLE_CLOCK_ABSOLUTE_DELAY=1150231 TOVAR_ATTR_OSCILLATOR_PHASE_DAC_VALUE=1150232
TOVAR_ATTR_EXTERNAL_CLOCK_DELAY_BINARY_VALUE=1150233 TOVAR_ATTR_ANALOG_DATA_MASK=1150234
TOVAR_ATTR_ANALOG_STATIC_VALUE=1150235 TOVAR_ATTR_DIGITAL_DATA_MASK=1150236
TOVAR_ATTR_DIGITAL_STATIC_VALUE=1150237 TOVAR_ATTR_FUNC_BUFFER_SIZE=1150238
TOVAR_ATTR_FUNC_MAX_BUFFER_SIZE=1150239 TOVAR_ATTR_FILE_TRANSFER_BLOCK_SIZE=1150240
TOVAR_ATTR_DATA_TRANSFER_BLOCK_SIZE=1150241 TOVAR_ATTR_MEMORY_SIZE=1150242
TOVAR_ATTR_SERIAL_NUMBER=1150243 TOVAR_ATTR_DIRECT_DMA_ENABLED=1150244
TOVAR_ATTR_DIRECT_DMA_WINDOW_SIZE=1150245 TOVAR_ATTR_OSP_ENABLED=1150246
TOVAR_ATTR_OSP_DATA_PROCESSING_MODE=1150247 TOVAR_ATTR_OSP_IQ_RATE=1150248
TOVAR_ATTR_OSP_CARRIER_ENABLED=1150249 TOVAR_ATTR_OSP_CARRIER_FREQUENCY=1150250
TOVAR_ATTR_OSP_CARRIER_PHASE_I=1150251 TOVAR_ATTR_OSP_CARRIER_PHASE_Q=1150252
TOVAR_ATTR_OSP_FIR_FILTER_TYPE=1150253 TOVAR_ATTR_DIGITAL_GAIN=1150254
TOVAR_ATTR_OSP_FIR_FILTER_ENABLED=1150255 TOVAR_ATTR_OSP_FIR_FILTER_INTERPOLATION=1150256
TOVAR_ATTR_OSP_CIC_FILTER_ENABLED=1150257 TOVAR_ATTR_OSP_CIC_FILTER_INTERPOLATION=1150258
TOVAR_ATTR_OSP_FIR_FILTER_ROOT_RAISED_COSINE_ALPHA=1150259
TOVAR_ATTR_OSP_FIR_FILTER_RAISED_COSINE_ALPHA=1150260
TOVAR_ATTR_OSP_FIR_FILTER_FLAT_PASSBAND=1150261 TOVAR_ATTR_OSP_FIR_FILTER_GAUSSIAN_BT=1150262
TOVAR_ATTR_OSP_CIC_FILTER_GAIN=1150263 TOVAR_ATTR_OSP_PRE_FILTER_GAIN_I=1150264
TOVAR_ATTR_OSP_PRE_FILTER_GAIN_Q=1150265 TOVAR_ATTR_OSP_PRE_FILTER_OFFSET_I=1150266
TOVAR_ATTR_OSP_PRE_FILTER_OFFSET_Q=1150267 TOVAR_ATTR_OSP_OVERFLOW_ERROR_REPORTING=1150268
TOVAR_ATTR_OSP_OVERFLOW_STATUS=1150269 TOVAR_ATTR_SCRIPT_TO_GENERATE=1150270
TOVAR_ATTR_MARKER_EVENTS_COUNT=1150271 TOVAR_ATTR_SCRIPT_TRIGGERS_COUNT=1150272
TOVAR_ATTR_DATA_MARKER_EVENTS_COUNT=1150273 TOVAR_ATTR_DIRECT_DMA_WINDOW_ADDRESS=1150274
TOVAR_ATTR_START_TRIGGER_TYPE=1150280 TOVAR_ATTR_DIGITAL_EDGE_START_TRIGGER_SOURCE=1150281
TOVAR_ATTR_DIGITAL_EDGE_START_TRIGGER_EDGE=1150282
TOVAR_ATTR_EXPORTED_START_TRIGGER_OUTPUT_TERMINAL=1150283
TOVAR_ATTR_SCRIPT_TRIGGER_TYPE=1150290 TOVAR_ATTR_DIGITAL_EDGE_SCRIPT_TRIGGER_SOURCE=1150291
TOVAR_ATTR_DIGITAL_EDGE_SCRIPT_TRIGGER_EDGE=1150292
TOVAR_ATTR_DIGITAL_LEVEL_SCRIPT_TRIGGER_SOURCE=1150293
TOVAR_ATTR_DIGITAL_LEVEL_SCRIPT_TRIGGER_ACTIVE_LEVEL=1150294
TOVAR_ATTR_EXPORTED_SCRIPT_TRIGGER_OUTPUT_TERMINAL=1150295
TOVAR_ATTR_READY_FOR_START_EVENT_OUTPUT_TERMINAL=1150310
TOVAR_ATTR_READY_FOR_START_EVENT_LEVEL_ACTIVE_LEVEL=1150311
TOVAR_ATTR_MARKER_EVENT_OUTPUT_TERMINAL=1150312 TOVAR_ATTR_MARKER_EVENT_PULSE_POLARITY=1150313
TOVAR_ATTR_STARTED_EVENT_OUTPUT_TERMINAL=1150314 TOVAR_ATTR_DONE_EVENT_OUTPUT_TERMINAL=1150315
TOVAR_ATTR_STARTED_EVENT_LEVEL_ACTIVE_LEVEL=1150316
TOVAR_ATTR_DONE_EVENT_LEVEL_ACTIVE_LEVEL=1150317
TOVAR_ATTR_STARTED_EVENT_PULSE_POLARITY=1150318 TOVAR_ATTR_DONE_EVENT_PULSE_POLARITY=1150319
TOVAR_ATTR_EXPORTED_SAMPLE_CLOCK_OUTPUT_TERMINAL=1150320
TOVAR_ATTR_EXPORTED_REFERENCE_CLOCK_OUTPUT_TERMINAL=1150321
TOVAR_ATTR_EXPORTED_ONBOARD_REFERENCE_CLOCK_OUTPUT_TERMINAL=1150322
TOVAR_ATTR_FLATNESS_CORRECTION_ENABLED=1150323 TOVAR_ATTR_STREAMING_WAVEFORM_HANDLE=1150324
TOVAR_ATTR_STREAMING_SPACE_AVAILABLE_IN_WAVEFORM=1150325
TOVAR_ATTR_STREAMING_WAVEFORM_NAME=1150326 TOVAR_ATTR_ARB_MARKER_POSITION=1150327
TOVAR_ATTR_ARB_REPEAT_COUNT=1150328
TOVAR_ATTR_EXPORTED_SAMPLE_CLOCK_TIMEBASE_OUTPUT_TERMINAL=1150329
TOVAR_ATTR_SYNC_OUT_OUTPUT_TERMINAL=1150330 TOVAR_ATTR_STARTED_EVENT_OUTPUT_BEHAVIOR=1150331
TOVAR_ATTR_DONE_EVENT_OUTPUT_BEHAVIOR=1150332
TOVAR_ATTR_STARTED_EVENT_PULSE_WIDTH_UNITS=1150333
TOVAR_ATTR_DONE_EVENT_PULSE_WIDTH_UNITS=1150334 TOVAR_ATTR_STARTED_EVENT_PULSE_WIDTH=1150335
TOVAR_ATTR_DONE_EVENT_PULSE_WIDTH=1150336 TOVAR_ATTR_DATA_MARKER_EVENT_DATA_BIT_NUMBER=1150337
TOVAR_ATTR_DATA_MARKER_EVENT_LEVEL_POLARITY=1150338
TOVAR_ATTR_DATA_MARKER_EVENT_OUTPUT_TERMINAL=1150339
TOVAR_ATTR_MARKER_EVENT_PULSE_WIDTH=1150340 TOVAR_ATTR_MARKER_EVENT_PULSE_WIDTH_UNITS=1150341
TOVAR_ATTR_MARKER_EVENT_OUTPUT_BEHAVIOR=1150342
TOVAR_ATTR_MARKER_EVENT_TOGGLE_INITIAL_STATE=1150343
TOVAR_ATTR_ALL_MARKER_EVENTS_LIVE_STATUS=1150344 TOVAR_ATTR_MARKER_EVENT_LIVE_STATUS=1150345
TOVAR_ATTR_READY_FOR_START_EVENT_LIVE_STATUS=1150348
TOVAR_ATTR_ALL_MARKER_EVENTS_LATCHED_STATUS=1150349
TOVAR_ATTR_MARKER_EVENT_LATCHED_STATUS=1150350 TOVAR_ATTR_DONE_EVENT_LATCHED_STATUS=1150351
TOVAR_ATTR_STARTED_EVENT_LATCHED_STATUS=1150352 TOVAR_ATTR_MARKER_EVENT_DELAY=1150354
TOVAR_ATTR_MARKER_EVENT_DELAY_UNITS=1150355 TOVAR_ATTR_STARTED_EVENT_DELAY=1150356
TOVAR_ATTR_STARTED_EVENT_DELAY_UNITS=1150357 TOVAR_ATTR_DONE_EVENT_DELAY=1150358
TOVAR_ATTR_DONE_EVENT_DELAY_UNITS=1150359 TOVAR_ATTR_PCI_DMA_OPTIMIZATIONS_ENABLED=1150362
TOVAR_ATTR_TERMINAL_CONFIGURATION=1150365 TOVAR_ATTR_COMMON_MODE_OFFSET=1150366
TOVAR_ATTR_SAMPLE_CLOCK_TIMEBASE_SOURCE=1150367 TOVAR_ATTR_SAMPLE_CLOCK_TIMEBASE_RATE=1150368
TOVAR_ATTR_CHANNEL_DELAY=1150369 TOVAR_ATTR_OSP_MODE=1150370
TOVAR_ATTR_OSP_FREQUENCY_SHIFT=1150371 TOVAR_ATTR_DATA_TRANSFER_MAXIMUM_BANDWIDTH=1150373
TOVAR_ATTR_DATA_TRANSFER_PREFERRED_PACKET_SIZE=1150374
TOVAR_ATTR_DATA_TRANSFER_MAXIMUM_IN_FLIGHT_READS=1150375
TOVAR_ATTR_EXTERNAL_SAMPLE_CLOCK_MULTIPLIER=1150376 TOVAR_ATTR_IDLE_BEHAVIOR=1150377
TOVAR_ATTR_IDLE_VALUE=1150378 TOVAR_ATTR_WAIT_BEHAVIOR=1150379 TOVAR_ATTR_WAIT_VALUE=1150380
TOVAR_ATTR_OSP_COMPENSATE_FOR_FILTER_GROUP_DELAY=1150389 TOVAR_ATTR_MODULE_REVISION=1150390
TOVAR_ATTR_P2P_ENABLED=1150391 TOVAR_ATTR_P2P_DESTINATION_CHANNELS=1150392
TOVAR_ATTR_P2P_ENDPOINT_SIZE=1150393 TOVAR_ATTR_P2P_SPACE_AVAILABLE_IN_ENDPOINT=1150394
TOVAR_ATTR_P2P_MOST_SPACE_AVAILABLE_IN_ENDPOINT=1150395 TOVAR_ATTR_P2P_ENDPOINT_COUNT=1150396
TOVAR_ATTR_P2P_MANUAL_CONFIGURATION_ENABLED=1150397
TOVAR_ATTR_P2P_DATA_TRANSFER_PERMISSION_ADDRESS=1150398
TOVAR_ATTR_P2P_DATA_TRANSFER_PERMISSION_ADDRESS_TYPE=1150399
TOVAR_ATTR_P2P_DATA_TRANSFER_PERMISSION_INTERVAL=1150400
TOVAR_ATTR_P2P_ENDPOINT_WINDOW_ADDRESS=1150401
TOVAR_ATTR_P2P_ENDPOINT_WINDOW_ADDRESS_TYPE=1150402 TOVAR_ATTR_P2P_ENDPOINT_WINDOW_SIZE=1150403
TOVAR_ATTR_P2P_DONE_NOTIFICATION_ADDRESS=1150405
TOVAR_ATTR_P2P_DONE_NOTIFICATION_ADDRESS_TYPE=1150406
TOVAR_ATTR_P2P_DONE_NOTIFICATION_VALUE=1150407
TOVAR_ATTR_P2P_DATA_TRANSFER_PERMISSION_INITIAL_CREDITS=1150408
TOVAR_ATTR_STREAMING_WRITE_TIMEOUT=1150409
TOVAR_ATTR_P2P_ENDPOINT_FULLNESS_START_TRIGGER_LEVEL=1150410 TOVAR_VAL_WFM_DC=6
TOVAR_VAL_WFM_NOISE=101 TOVAR_VAL_WFM_RAMP_DOWN=5 TOVAR_VAL_WFM_RAMP_UP=4 TOVAR_VAL_WFM_SINE=1
TOVAR_VAL_WFM_SQUARE=2 TOVAR_VAL_WFM_TRIANGLE=3 TOVAR_VAL_WFM_USER=102 TOVAR_VAL_OUTPUT_ARB=1
TOVAR_VAL_OUTPUT_FREQ_LIST=101 TOVAR_VAL_OUTPUT_FUNC=0 TOVAR_VAL_OUTPUT_SEQ=2
TOVAR_VAL_OUTPUT_SCRIPT=102 TOVAR_VAL_BURST=4 TOVAR_VAL_CONTINUOUS=2 TOVAR_VAL_SINGLE=1
TOVAR_VAL_STEPPED=3 TOVAR_VAL_OPERATE_CONTINUOUS=0 TOVAR_VAL_DIVIDE_DOWN=1
TOVAR_VAL_HIGH_RESOLUTION=0 TOVAR_VAL_AUTOMATIC=2 TOVAR_VAL_BUS_AT=1 TOVAR_VAL_BUS_INVALID=0
TOVAR_VAL_BUS_PCI=2 TOVAR_VAL_BUS_PCMCIA=5 TOVAR_VAL_BUS_PXI=3 TOVAR_VAL_BUS_VXI=4
TOVAR_VAL_BUS_PXIE=6 TOVAR_VAL_ALL_FLISTS=-1 TOVAR_VAL_ALL_SEQUENCES=-1
TOVAR_VAL_ALL_WAVEFORMS=-1 TOVAR_VAL_FIRST_FREQ_LIST_HANDLE=200000
TOVAR_VAL_FIRST_SEQUENCE_HANDLE=100000 TOVAR_VAL_FIRST_WAVEFORM_HANDLE=10000
TOVAR_VAL_LAST_FREQ_LIST_HANDLE=209999 TOVAR_VAL_LAST_SEQUENCE_HANDLE=109999
TOVAR_VAL_LAST_WAVEFORM_HANDLE=19999 TOVAR_VAL_NO_FREQ_LIST=-1 TOVAR_VAL_NO_MARKER=-1
TOVAR_VAL_NO_SEQUENCE=-1 TOVAR_VAL_NO_WAVEFORM=-1 TOVAR_VAL_EXTERNAL_SAMPLE_RATE=-1.0
TOVAR_VAL_GENERATE_CONTINUOUS=-1 TOVAR_VAL_INFINITE_LOOP=0 TOVAR_VAL_MARKER_QUANTUM=8
TOVAR_VAL_WHOLE_BUFFER=0 TOVAR_VAL_50_OHMS=50.0 TOVAR_VAL_75_OHMS=75.0
TOVAR_VAL_MATCHED_LOAD_IMPEDANCE=-1 TOVAR_VAL_IDLE=0 TOVAR_VAL_WAITING_FOR_START_TRIGGER=100
TOVAR_VAL_RUNNING=200 TOVAR_VAL_DONE=600 TOVAR_VAL_HARDWARE_ERROR=1000 TOVAR_VAL_PAL_B=0
TOVAR_VAL_PAL_D=1 TOVAR_VAL_PAL_G=2 TOVAR_VAL_PAL_H=3 TOVAR_VAL_PAL_I=4 TOVAR_VAL_PAL_M=5
TOVAR_VAL_PAL_N=6 TOVAR_VAL_NTSC_M=7 TOVAR_VAL_WAVEFORM_POSITION_START=0
TOVAR_VAL_WAVEFORM_POSITION_CURRENT=1 TOVAR_VAL_EXT_CAL_ABORT=0 TOVAR_VAL_EXT_CAL_COMMIT=1
TOVAR_VAL_LITTLE_ENDIAN=0 TOVAR_VAL_BIG_ENDIAN=1 TOVAR_VAL_TRIG_NONE=101
TOVAR_VAL_DIGITAL_EDGE=102 TOVAR_VAL_DIGITAL_LEVEL=103 TOVAR_VAL_SOFTWARE_EDGE=104
TOVAR_VAL_SOFTWARE_LEVEL=105 TOVAR_VAL_P2P_ENDPOINT_FULLNESS=112 TOVAR_VAL_RISING_EDGE=101
TOVAR_VAL_FALLING_EDGE=102 TOVAR_VAL_ACTIVE_HIGH=101 TOVAR_VAL_ACTIVE_LOW=102
TOVAR_VAL_PULSE=101 TOVAR_VAL_LEVEL=102 TOVAR_VAL_SAMPLE_CLOCK_PERIODS=101
TOVAR_VAL_SECONDS=102 TOVAR_VAL_TOGGLE=103 TOVAR_VAL_BOARD_CLOCK=1006 TOVAR_VAL_MARKER=1001
TOVAR_VAL_NONE=1000 TOVAR_VAL_OUT_START_TRIGGER=1004 TOVAR_VAL_OUT_UPDATE=1005
TOVAR_VAL_VORL_7=1010 TOVAR_VAL_SYNCHRONIZATION=1007 TOVAR_VAL_SYNC_OUT=1002
TOVAR_VAL_REF_OUT=1008 TOVAR_VAL_CLOCK_OUT=1009 TOVAR_VAL_PFI_0=1010
TOVAR_VAL_ONBOARD_REFERENCE_CLOCK=1019 TOVAR_VAL_SAMPLE_CLOCK=101 TOVAR_VAL_REF_CLOCK=102
TOVAR_VAL_START_TRIGGER=1004 TOVAR_VAL_SCRIPT_TRIGGER=104 TOVAR_VAL_READY_FOR_START_EVENT=106
TOVAR_VAL_MARKER_EVENT=1001 TOVAR_VAL_DATA_MARKER_EVENT=1020 TOVAR_VAL_ONBOARD_REF_CLOCK=1019
TOVAR_VAL_SAMPLE_CLOCK_TIMEBASE=1006 TOVAR_VAL_REFERENCE_CLOCK=102 TOVAR_VAL_STARTED_EVENT=106
TOVAR_VAL_DONE_EVENT=107 TOVAR_VAL_MAIN_ANALOG_PATH=0 TOVAR_VAL_DIRECT_ANALOG_PATH=1
TOVAR_VAL_FIXED_LOW_GAIN_ANALOG_PATH=2 TOVAR_VAL_FIXED_HIGH_GAIN_ANALOG_PATH=3
TOVAR_VAL_ERROR_REPORTING_ERROR=0 TOVAR_VAL_ERROR_REPORTING_DISABLED=2
TOVAR_VAL_ANALOG_OUTPUT=0 TOVAR_VAL_INTERNAL_VOLTAGE_REFERENCE=1 TOVAR_VAL_GROUND=2
TOVAR_VAL_ANALOG_OUTPUT_DIFFERENTIAL=3 TOVAR_VAL_ANALOG_OUTPUT_PLUS=4
TOVAR_VAL_ANALOG_OUTPUT_MINUS=5 TOVAR_VAL_ANALOG_OUTPUT_IDLE=6 TOVAR_VAL_SINGLE_ENDED=300
TOVAR_VAL_DIFFERENTIAL=301 TOVAR_VAL_HOLD_LAST_VALUE=400 TOVAR_VAL_JUMP_TO_VALUE=401
TOVAR_VAL_OSP_REAL=0 TOVAR_VAL_OSP_COMPLEX=1 TOVAR_VAL_OSP_IF=0 TOVAR_VAL_OSP_BASEBAND=1
TOVAR_VAL_OSP_FLAT=0 TOVAR_VAL_OSP_RAISED_COSINE=1 TOVAR_VAL_OSP_ROOT_RAISED_COSINE=2
TOVAR_VAL_OSP_GAUSSIAN=3 TOVAR_VAL_OSP_CUSTOM=4 TOVAR_VAL_OSP_OVERFLOW_NONE=0
TOVAR_VAL_OSP_OVERFLOW_PRE_FILTER_GAIN_I=1 TOVAR_VAL_OSP_OVERFLOW_PRE_FILTER_GAIN_Q=2
TOVAR_VAL_OSP_OVERFLOW_PRE_FILTER_OFFSET_I=4 TOVAR_VAL_OSP_OVERFLOW_PRE_FILTER_OFFSET_Q=8
TOVAR_VAL_OSP_OVERFLOW_FIR_FILTER_I=16 TOVAR_VAL_OSP_OVERFLOW_PFIR_FILTER_I=16
TOVAR_VAL_OSP_OVERFLOW_FIR_FILTER_Q=32 TOVAR_VAL_OSP_OVERFLOW_PFIR_FILTER_Q=32
TOVAR_VAL_OSP_OVERFLOW_CIC_FILTER_I=64 TOVAR_VAL_OSP_OVERFLOW_CIC_FILTER_Q=128
TOVAR_VAL_OSP_OVERFLOW_COMPLEX_DATA=256 TOVAR_VAL_OSP_OVERFLOW_CFIR_FILTER_I=512
TOVAR_VAL_OSP_OVERFLOW_CFIR_FILTER_Q=1024 TOVAR_VAL_OSP_OVERFLOW_EQUALIZER=2048
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_OFF_0DB=0 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_OFF_3DB=1
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_OFF_6DB=2 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_OFF_9DB=3
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_OFF_12DB=4 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_ON_0DB=5
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_ON_3DB=6 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_ON_6DB=7
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_ON_9DB=8 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_FILTER_ON_12DB=9
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_0DB=0 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_12DB=1
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_24DB=2 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_36DB=3
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_0DB=4 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_12DB=5
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_24DB=6 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_36DB=7
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_0DB_50OHMS=0
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_0DB_75OHMS=1
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_12DB_50OHMS=2
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_12DB_75OHMS=3
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_24DB_50OHMS=4
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_24DB_75OHMS=5
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_36DB_50OHMS=6
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_LOW_GAIN_36DB_75OHMS=7
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_0DB_50OHMS=8
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_0DB_75OHMS=9
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_12DB_50OHMS=10
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_12DB_75OHMS=11
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_24DB_50OHMS=12
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_24DB_75OHMS=13
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_36DB_50OHMS=14
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_HIGH_GAIN_36DB_75OHMS=15
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_DIFFERENTIAL=16 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_RSE=17
TOVAR_VAL_CAL_CONFIG_DIRECT_PATH_50OHMS=0 TOVAR_VAL_CAL_CONFIG_DIRECT_PATH_75OHMS=1
TOVAR_VAL_CAL_CONFIG_DIRECT_PATH_DIFFERENTIAL=2
TOVAR_VAL_CAL_CONFIG_LOW_GAIN_PATH_PRE_AMP_0DB=0
TOVAR_VAL_CAL_CONFIG_LOW_GAIN_PATH_PRE_AMP_3DB=1
TOVAR_VAL_CAL_CONFIG_LOW_GAIN_PATH_PRE_AMP_6DB=2
TOVAR_VAL_CAL_CONFIG_LOW_GAIN_PATH_PRE_AMP_9DB=3
TOVAR_VAL_CAL_CONFIG_LOW_GAIN_PATH_PRE_AMP_12DB=4
TOVAR_VAL_CAL_CONFIG_HIGH_GAIN_PATH_PRE_AMP_0DB=5
TOVAR_VAL_CAL_CONFIG_HIGH_GAIN_PATH_PRE_AMP_3DB=6
TOVAR_VAL_CAL_CONFIG_HIGH_GAIN_PATH_PRE_AMP_6DB=7
TOVAR_VAL_CAL_CONFIG_HIGH_GAIN_PATH_PRE_AMP_9DB=8
TOVAR_VAL_CAL_CONFIG_HIGH_GAIN_PATH_PRE_AMP_12DB=9 TOVAR_VAL_CAL_CONFIG_DIRECT_PATH=10
TOVAR_VAL_CAL_CONFIG_MAIN_PATH=11 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_0DB=12
TOVAR_VAL_CAL_CONFIG_MAIN_PATH_9DB=13 TOVAR_VAL_CAL_CONFIG_MAIN_PATH_33DB=14
TOVAR_ERROR_DAQ_DEVICE_INFO=-1074118638 TOVAR_ERROR_DAQ_SET_CLOCK=-1074118639
TOVAR_ERROR_INVALID_DURATION=-1074118640 TOVAR_ERROR_INVALID_FREQUENCY=-1074118641
TOVAR_ERROR_INVALID_MARKER=-1074118642 TOVAR_ERROR_INVALID_SAMPLE_COUNT=-1074118643
TOVAR_ERROR_DAQ_CLOCK_RATE=-1074118644 TOVAR_ERROR_INVALID_FREQ_LIST_LENGTH=-1074118645
TOVAR_ERROR_NO_FREQ_LISTS_AVAILABLE=-1074118646 TOVAR_ERROR_INVALID_FREQ_LIST=-1074118647
TOVAR_ERROR_DAQ_GET_ATTRIBUTE=-1074118648 TOVAR_ERROR_DAQ_WFM_LOAD=-1074118649
TOVAR_ERROR_DAQ_INIT_BOARD=-1074118650 TOVAR_ERROR_DAQ_CONFIGURE=-1074118651
TOVAR_ERROR_DAQ_GROUP_SETUP=-1074118652 TOVAR_ERROR_DAQ_SELECT_SIGNAL=-1074118653
TOVAR_ERROR_DAQ_GROUP_CONTROL=-1074118654 TOVAR_ERROR_DAQ_PARAMETER_CHANGE=-1074118655
TOVAR_ERROR_SEQ_IN_USE=-1074126835 TOVAR_ERROR_INVALID_SEQUENCE=-1074126836
TOVAR_ERROR_INVALID_LOOP_COUNT=-1074126837 TOVAR_ERROR_INVALID_SEQ_LENGTH=-1074126838
TOVAR_ERROR_NO_SEQS_AVAILABLE=-1074126839 TOVAR_ERROR_WFM_IN_USE=-1074126840
TOVAR_ERROR_INVALID_WAVEFORM=-1074126841 TOVAR_ERROR_INVALID_WFM_ELEMENT=-1074126842
TOVAR_ERROR_INVALID_WFM_LENGTH=-1074126843 TOVAR_ERROR_NO_WFMS_AVAILABLE=-1074126844
TOVAR_ERROR_INVALID_MODE=-1074126845 TOVAR_ERROR_NOT_GENERATING=-1074126846
TOVAR_ERROR_NOT_CONFIGURABLE=-1074126847 TOVAR_MAJOR_VERSION=1 TOVAR_MINOR_VERSION=600
"""
OBSOLETE = """
TOVAR_ATTR_SPECIFIC_PREFIX=1050302 TOVAR_ATTR_DRIVER_MAJOR_VERSION=1050503
TOVAR_ATTR_DRIVER_MINOR_VERSION=1050504 TOVAR_ATTR_DRIVER_REVISION=1050551
TOVAR_ATTR_ENGINE_MAJOR_VERSION=1050501 TOVAR_ATTR_ENGINE_MINOR_VERSION=1050502
TOVAR_ATTR_ENGINE_REVISION=1050553 TOVAR_ATTR_VISA_RM_SESSION=1050321
TOVAR_ATTR_IO_SESSION=1050322 TOVAR_ATTR_DEFER_UPDATE=1050051
TOVAR_ATTR_RETURN_DEFERRED_VALUES=1050052 TOVAR_ATTR_PRIMARY_ERROR=1050101
TOVAR_ATTR_SECONDARY_ERROR=1050102 TOVAR_ATTR_ERROR_ELABORATION=1050103
TOVAR_ATTR_CYCLE_COUNT=1250350 TOVAR_VAL_TTL7=118 TOVAR_VAL_VORL_CLOCK=101
TOVAR_ATTR_NUM_CHANNELS=1050203 TOVAR_ATTR_QUERY_INSTR_STATUS=1050003
TOVAR_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION=1050503
TOVAR_ATTR_SPECIFIC_DRIVER_MINOR_VERSION=1050504 TOVAR_VAL_SW_TRIG_FUNC=2
TOVAR_ATTR_UPDATE_CLOCK_SOURCE=1150106 TOVAR_ATTR_REF_CLOCK_SOURCE=1250002
TOVAR_VAL_IMMEDIATE=0 TOVAR_VAL_EXTERNAL=1 TOVAR_VAL_SOFTWARE_TRIG=2 TOVAR_VAL_PXI_STAR=131
TOVAR_VAL_VORL_0=141 TOVAR_VAL_VORL_1=142 TOVAR_VAL_VORL_2=143 TOVAR_VAL_VORL_3=144
TOVAR_VAL_VORL_4=145 TOVAR_VAL_VORL_5=146 TOVAR_VAL_VORL_6=147 TOVAR_VAL_TTL0=111
TOVAR_VAL_TTL1=112 TOVAR_VAL_TTL2=113 TOVAR_VAL_TTL3=114 TOVAR_VAL_TTL4=115 TOVAR_VAL_TTL5=116
TOVAR_VAL_TTL6=117 TOVAR_VAL_INTERNAL=0 TOVAR_VAL_PLL_REF_SOURCE=1003 TOVAR_VAL_PFI_1=1011
TOVAR_VAL_PFI_2=1012 TOVAR_VAL_PFI_3=1013 TOVAR_VAL_PFI_4=1014 TOVAR_VAL_PFI_5=1015
TOVAR_VAL_UPDATE_CLOCK=1016 TOVAR_VAL_REF_CLOCK_INTERNAL=0 TOVAR_VAL_REF_CLOCK_EXTERNAL=1
TOVAR_VAL_REF_CLOCK_VORL_CLOCK=101 TOVAR_VAL_REF_CLOCK_TTL7=118 TOVAR_VAL_REF_IN=1200
TOVAR_VAL_PXI_CLK10=1201 TOVAR_VAL_CLK_IN=1202 TOVAR_VAL_DDC_CLK_IN=1203
"""

REAL_CONSTANTS = {
    "TOVAR_VAL_50_OHMS": 50.0,
    "TOVAR_VAL_75_OHMS": 75.0,
    "TOVAR_VAL_EXTERNAL_SAMPLE_RATE": -1.0,
}


def pairs(text):
    out = []
    for item in text.split():
        name, value = item.split("=")
        out.append((name, float(value) if name in REAL_CONSTANTS else int(value)))
    return out


def load_catalogue():
    sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "codegen"))
    import catalogue

    return catalogue, catalogue.load(os.path.join(SOURCE_DIR, "api", "catalogue.json"))


class TablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mod, cls.cat = load_catalogue()

    def test_entry_counts_and_order(self):
        counts = {
            "TovarWrapper": 151,
            "TovarPrivateWrapper": 16,
            "TovarObsoleteWrapper": 17,
            "TovarFDWrapper": 11,
            "TovarInternalIviWrapper": 11,
            "setFDRTTLSWrapper": 1,
        }
        self.assertEqual([t.cls for t in self.cat.tables], list(counts))
        for t in self.cat.tables:
            with self.subTest(table=t.cls):
                self.assertEqual(len(t.entries), counts[t.cls])
                self.assertEqual([e.name for e in t.entries], ENTRY_ORDER[t.cls].split())
                self.assertEqual([e.index for e in t.entries], list(range(counts[t.cls])))

    def test_every_generated_export_has_its_index_and_trace_id(self):
        for table, text in EXPORTS.items():
            expected = []
            for item in text.split():
                name, trace, index = item.split(":")
                expected.append((name, None if trace == "-" else int(trace), int(index)))
            got = [
                (e.export, e.trace, e.index) for e in self.cat.generated() if e.table.cls == table
            ]
            with self.subTest(table=table):
                self.assertEqual(got, expected)

    def test_hand_written_entries(self):
        main = self.cat.table("TovarWrapper")
        rows = [
            (0, "Tovar_init", 0),
            (1, "Tovar_InitWithOptions", 1),
            (2, "Tovar_InitializeWithChannels", 2),
            (3, "Tovar_close", 3),
            (7, "Tovar_error_message", 61),
            (9, "Tovar_GetError", 65),
            (11, "Tovar_ErrorHandler", 62),
            (88, "Tovar_InitExtCal", 100),
            (93, "Tovar_CloseExtCal", 104),
        ]
        for index, export, trace in rows:
            e = main.entries[index]
            self.assertEqual((e.kind, e.export, e.trace), ("handwritten", export, trace))
        private = self.cat.table("TovarPrivateWrapper")
        self.assertEqual(private.entries[14].export, "Tovar_GetOpenSessionsInformation")
        self.assertEqual(private.entries[15].export, None)
        self.assertEqual(
            [p.type for p in private.entries[15].params], ["TovarCloseFunctionPointer"]
        )
        fd = self.cat.table("TovarFDWrapper")
        self.assertEqual(
            [e.export for e in fd.entries[:7]],
            ["FD_Tovar_" + n for n in ENTRY_ORDER["TovarFDWrapper"].split()[:7]],
        )
        self.assertEqual(fd.entries[7].trace_name, "Tovar_error_message")

    def test_special_trace_rules(self):
        def param(export, name):
            e = self.cat.entry_by_export(export)
            return next(p for p in e.params if p.name == name)

        self.assertEqual(param("Tovar_error_query", "errorMessage").label, "selfTestMessage")
        self.assertEqual(param("Tovar_ConfigureSparseMarker", "indexes").trace, "first-element")
        self.assertEqual(param("Tovar_SetSparseMarkerIndexes", "indexes").trace, "first-element")
        self.assertEqual(param("Tovar_ReadQuartzMemory", "numberOfSamples").trace, "count16")
        self.assertEqual(param("Tovar_ReadQuartzMemory", "startingAddress").trace, "count16")
        self.assertFalse(param("Tovar_ReadQuartzMemory", "data").traced)
        self.assertFalse(param("Tovar_GetStreamEndpointHandle", "readerHandle").traced)
        self.assertEqual(param("Tovar_ChangeExtCalPassword", "oldPassword").trace, "secret")
        self.assertEqual(param("Tovar_ChangeExtCalPassword", "newPassword").trace, "secret")
        self.assertEqual(
            param("Tovar_GetFIRFilterCoefficients", "coefficients").length, "arraySize"
        )
        iviinit = self.cat.entry_by_export("Tovar_IviInit")
        self.assertEqual(iviinit.params[-1].name, "vi")
        attrs = [e.export for e in self.cat.generated() if e.attribute]
        self.assertEqual(len(attrs), 19)
        self.assertIn("Tovar_ResetAttribute", attrs)

    def test_validation_rejects_faults(self):
        import json

        with open(os.path.join(SOURCE_DIR, "api", "catalogue.json")) as f:
            good = json.load(f)
        faults = [
            ("index out of order", lambda d: d["tables"][0]["entries"].reverse()),
            ("duplicate constant", lambda d: d["constants"].append(dict(d["constants"][0]))),
            (
                "bad direction",
                lambda d: d["tables"][0]["entries"][4]["params"][0].update(dir="sideways"),
            ),
            (
                "unknown length",
                lambda d: d["tables"][0]["entries"][119]["params"][3].update(length="nope"),
            ),
            ("real given as int", lambda d: d["constants"][0].update(type="real")),
        ]
        for what, breaks in faults:
            data = json.loads(json.dumps(good))
            breaks(data)
            with self.subTest(fault=what):
                with self.assertRaises(self.mod.CatalogueError):
                    self.mod.Catalogue(data)


class ConstantsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mod, cls.cat = load_catalogue()
        with open(os.path.join(BUILD_DIR, "include", "Tovar.h")) as f:
            cls.header = f.read()

    def test_catalogue_constants(self):
        for module, text in (("Tovar_Defines", DEFINES), ("Obsolete", OBSOLETE)):
            got = [(c.name, c.value) for c in self.cat.constants if c.module == module]
            with self.subTest(module=module):
                self.assertEqual(got, pairs(text))
        self.assertEqual(sum(c.module == "Tovar_Defines" for c in self.cat.constants), 454)
        self.assertEqual(sum(c.module == "Obsolete" for c in self.cat.constants), 58)
        reals = {c.name: c.value for c in self.cat.constants if c.type == "real"}
        self.assertEqual(reals, REAL_CONSTANTS)

    def test_header_defines_every_constant(self):
        defined = dict(re.findall(r"^#define (TOVAR_[A-Z0-9_]+) \((.*)\)$", self.header, re.M))
        for name, value in pairs(DEFINES + OBSOLETE):
            with self.subTest(name=name):
                self.assertIn(name, defined)
                text = defined[name]
                self.assertEqual(float(text) if isinstance(value, float) else int(text), value)
                if isinstance(value, float):
                    self.assertIn(".", text)
        for a, b in (
            ("TOVAR_ATTR_BURST_COUNT", "TOVAR_ATTR_CYCLE_COUNT"),
            ("TOVAR_ATTR_CHANNEL_COUNT", "TOVAR_ATTR_NUM_CHANNELS"),
            ("TOVAR_VAL_PFI_0", "TOVAR_VAL_VORL_7"),
        ):
            self.assertEqual(defined[a], defined[b])

    def test_header_declares_every_export(self):
        declared = set(re.findall(r"^TOVAR_EXPORT \w+ _VI_FUNC (\w+)\(", self.header, re.M))
        wanted = {e.export for e in self.cat.entries() if e.export}
        wanted |= {"SetFDRTModule", "SetFDRTModuleHook", "SetFDRTTLSIndex", "SetFDRTTLSIndexHook"}
        self.assertEqual(declared, wanted)
        self.assertEqual(len(wanted), 188 + 9 + 1 + 7 + 4)


class TypeLibraryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.mod, cls.cat = load_catalogue()
        path = os.path.join(BUILD_DIR, "objects", "codegen", "Tovar", "dvlgen", "Tovar.idl")
        with open(path) as f:
            cls.idl = f.read()

    def test_modules_aliases_and_records(self):
        sizes = [
            ("SessionControl", 4),
            ("ConfigurationFunctions", 63),
            ("IncrementalWrite", 13),
            ("WaveformControl", 2),
            ("UtilityFunctions", 19),
            ("AttributeFunctions", 19),
            ("InterchangeabilityChecking", 3),
            ("CalibrationFunctions", 29),
            ("Obsolete", 14),
        ]
        self.assertEqual([(m.name, len(m.functions)) for m in self.cat.modules], sizes)
        self.assertEqual(len(self.cat.aliases), 12)
        self.assertEqual(
            [(r.name, r.help) for r in self.cat.records],
            [
                ("Tovar_ComplexF64", "Complex F64"),
                ("Tovar_ComplexNumber", "Complex Number"),
                ("Tovar_ComplexI16", "Complex I16"),
            ],
        )
        declared = {}
        for module, body in re.findall(r"module (\w+)\n    \{\n(.*?)\n    \};", self.idl, re.S):
            declared[module] = (
                len(re.findall(r"\[entry\(", body)),
                len(re.findall(r"const (?:long|float) ", body)),
            )
        expected = {name: (n, 0) for name, n in sizes}
        expected["Obsolete"] = (14, 58)
        expected["Tovar_Defines"] = (0, 454)
        self.assertEqual(declared, expected)
        excluded = {
            "Tovar_InvalidateAllAttributes",
            "Tovar_CalAdjustFlatness",
            "FD_Tovar_init",
            "Tovar_SetConfigList",
            "Tovar_ConfigureSparseMarker",
        }
        listed = {name for m in self.cat.modules for name, _ in m.functions}
        self.assertFalse(excluded & listed)

    def test_help_titles_and_directions(self):
        helps = dict(f for m in self.cat.modules for f in m.functions)
        self.assertEqual(helps["Tovar_ConfigureSampleRate"], "Configure Sample Rate")
        self.assertEqual(helps["Tovar_self_test"], "Self Test")
        self.assertEqual(
            helps["Tovar_ConfigureP2PEndpointFullnessStartTrigger"],
            "Configure P2P Endpoint Fullness Start Trigger",
        )
        self.assertIn(
            "Tovar_GetFIRFilterCoefficients([in] ViSession vi, [in] ViConstString "
            "channelName, [in] ViInt32 arraySize, [in, out] ViReal64* coefficients, "
            "[in, out] ViInt32* numberOfCoefficientsRead);",
            self.idl,
        )
        self.assertIn("const float TOVAR_VAL_50_OHMS = 50.0;", self.idl)


class GeneratorTest(unittest.TestCase):
    GEN = None

    @classmethod
    def setUpClass(cls):
        cls.GEN = os.path.join(SOURCE_DIR, "tools", "codegen", "gen.py")

    def run_gen(self, *args):
        return subprocess.run(
            [sys.executable, self.GEN] + list(args), capture_output=True, text=True
        )

    def test_committed_api_reference_is_current(self):
        r = self.run_gen("--check-docs", os.path.join(SOURCE_DIR, "docs", "api.md"))
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_unchanged_catalogue_rewrites_nothing(self):
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(self.run_gen("--out-dir", out).returncode, 0)
            files = [os.path.join(d, f) for d, _, fs in os.walk(out) for f in fs]
            self.assertEqual(len(files), 11)
            for path in files:
                os.utime(path, (1000000, 1000000))
            self.assertEqual(self.run_gen("--out-dir", out).returncode, 0)
            for path in files:
                self.assertEqual(os.stat(path).st_mtime, 1000000, path)

    def test_broken_catalogue_fails_loudly(self):
        with tempfile.TemporaryDirectory() as out:
            bad = os.path.join(out, "bad.json")
            with open(bad, "w") as f:
                f.write("{\"library\": ")
            r = self.run_gen("--catalogue", bad, "--out-dir", out)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("catalogue", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(out, "include")))

    def test_generated_export_shape(self):
        path = os.path.join(BUILD_DIR, "objects", "codegen", "Tovar", "dvlgen")
        with open(os.path.join(path, "TovarPrivate_gen.cpp")) as f:
            private = f.read()
        with open(os.path.join(path, "Tovar_gen.cpp")) as f:
            main = f.read()
        with open(os.path.join(path, "TovarObsolete_gen.cpp")) as f:
            obsolete = f.read()
        body = lambda src, name: src[
            src.index(name + "(") : src.index("\n}\n", src.index(name + "("))
        ]
        quartz = body(private, "Tovar_ReadQuartzMemory")
        self.assertIn('t.param("numberOfSamples", &numberOfSamples, 2, 2, 1);', quartz)
        self.assertNotIn("t.ret", quartz)
        self.assertRegex(quartz, r'if \(f\.traceEntry\(\d+, "Tovar_ReadQuartzMemory"\)\) \{')
        untraced = body(private, "Tovar_CheckWfmNameSize")
        self.assertIn("dvlgen::CallFrame<dvlgen::Family::Private> f(vi);", untraced)
        self.assertNotIn("trace", untraced)
        iviinit = body(obsolete, "Tovar_IviInit")
        self.assertIn("ViBoolean resetDevice, ViSession vi)", iviinit)
        self.assertNotIn("trace", iviinit)
        pw = body(main, "Tovar_ChangeExtCalPassword")
        self.assertIn('t.paramSecret("oldPassword", oldPassword);', pw)
        self.assertNotIn("paramText", pw)
        info = body(main, "Tovar_GetCalUserDefinedInfo")
        self.assertIn('t.paramPtr("info", info, 14);', info)
        self.assertIn('if (info) t.retText("info", info, -1);', info)
        attr = body(main, "Tovar_GetAttributeViString")
        self.assertLess(
            attr.index("f.traceAttributeName(attributeId);"), attr.index('t.param("attributeId"')
        )
        self.assertIn('t.retText("value", value, bufSize);', attr)
        query = body(main, "Tovar_error_query")
        self.assertIn('t.retText("selfTestMessage", errorMessage, -1)', query)
        self.assertIn("f.notSupported(__LINE__)", query)


if __name__ == "__main__":
    SOURCE_DIR, BUILD_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
