/*
 * Finds attached phones, opens one by the bus and device numbers its List entry starts with, and
 * works on its storages and objects through that handle until Close.
 */
#pragma once
// The phone entries of the device module (rsdevice_module_mtp.cpp), gathered into the module's
// table by rsdevice_module.cpp.
#include "rsdevice_module_p.h"

namespace rsdevice_mtp {

int32_t List(char** List, size_t* Length);
int32_t Open(uint32_t BusLocation, uint32_t DevNum, RsDevPhone** Phone);
void Close(RsDevPhone* Phone);
int32_t Describe(RsDevPhone* Phone, char** Text, size_t* Length);
int32_t Storages(RsDevPhone* Phone, char** List, size_t* Length);
int32_t ListObjects(RsDevPhone* Phone, uint32_t Storage, uint32_t Parent, char** List, size_t* Length);
int32_t ObjectInfo(RsDevPhone* Phone, uint32_t Id, char** Text, size_t* Length);
// Data reaches Sink in blocks, so no buffer is handed back to free; a nonzero answer from Sink
// stops the transfer.
int32_t GetFile(RsDevPhone* Phone, uint32_t Id, int32_t Thumbnail, TRsDevSink Sink, void* Context);
int32_t SendFile(RsDevPhone* Phone, uint32_t Storage, uint32_t Parent, const char* Name, int32_t Fd,
                 uint32_t* Id);
int32_t Delete(RsDevPhone* Phone, uint32_t Id);

} // namespace rsdevice_mtp
