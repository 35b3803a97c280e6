# The scheme library's sources in registration order: the registry lists the schemes in the
# order their files are linked, so this list is the order of the registry's rows 0x2 onward
# (rows 0x0 and 0x1, None and Skip, are the framework's own, in bbm/, linked before these).
#
# A file is listed by its name; it may live in any family folder (skip/, partition/,
# replacement/, fsmap/, gbbm2/, gbbm22/). Listed files that do not exist yet are left out, so
# each scheme takes its place when its file is added. A source file of schemes/ that the list
# does not name (a helper of a family) is built after the listed ones, with a warning.
set(LM_SCHEME_FILE_ORDER
  BBMgr_RBA.cpp
  BBMgr_GBBM.cpp
  BBMgr_Mode2.cpp
  BBMgr_Mode3.cpp
  BBMgr_Qualcomm.cpp
  BBMgr_FSMap.cpp
  BBMgr_GBBM_V18.cpp
  BBMgr_QualcommEFS.cpp
  BBMgr_SkipBBTable.cpp
  BBMgr_FS.cpp
  BBMgr_Datalight.cpp
  BBMgr_Skip_LinuxFS.cpp
  BBMgr_Broadcom.cpp
  BBMgr_Qualcomm6250EFS.cpp
  BBMgr_SamMS.cpp
  BBMgr_SAM_GBBM.cpp
  BBMgr_4_Blk_Skip.cpp
  BBMgr_Pantech_Skip.cpp
  BBMgr_SAM_GBBM_DWSwap.cpp
  BBMgr_1000_Logical_Block_Skip.cpp
  BBMgr_GSL_Skip.cpp
  BBMgr_Thales_Nav_Skip.cpp
  BBMgr_Skip_BBM.cpp
  BBMgr_RBA_No_Map.cpp
  BBMgr_QualcommMPF.cpp
  BBMgr_Fuj_Skip.cpp
  BBMgr_GBBM2_UPCB.cpp
  BBMgr_FSMap2_DWSwap.cpp
  BBMgr_Npartition_Skip.cpp
  BBMgr_MUSE_DSW.cpp
  BBMgr_Skip_BBM1.cpp
  BBMgr_GBBM2.cpp
  BBMgr_GBBM2_DWSwap.cpp
  BBMgr_MUSE.cpp
  BBMgr_Qualcomm_V2.cpp
  BBMgr_LG_Skip.cpp
  BBMgr_RBA2.cpp
  BBMgr_Skip_PalmOne.cpp
  BBMgr_IMI_RBA.cpp
  BBMgr_PENMAN2.cpp
  BBMgr_PENMAN1.cpp
  BBMgr_QualcommSkipEFS.cpp
  BBMgr_Skip_DWSwap.cpp
  BBMgr_BlkManageTable.cpp
  BBMgr_TIAC_Skip.cpp
  BBMgr_EPROG_Skip.cpp
  BBMgr_makeBBtable_skip.cpp
  BBMgr_FSMap2.cpp
  BBMgr_Voicemate2.cpp
  BBMgr_FSMap2_DW.cpp
  BBMgr_MODE4.cpp
  BBMgr_1000_Logical_Block_Skip_2.cpp
  BBMgr_Qualcomm6280.cpp
  BBMgr_Qualcomm6280EFS.cpp
  BBMgr_Qualcomm6250.cpp
  BBMgr_FSMap2_DW_Offset.cpp
  BBMgr_Skip_BBMark.cpp
  BBMgr_RBA_CSI.cpp
  BBMgr_Format_Table.cpp
  BBMgr_GBBM2_PIA.cpp
  BBMgr_GBBM2_1.cpp
  BBMgr_Voicemate2_1_27.cpp
  BBMgr_Skip_Partition.cpp
  BBMgr_RBA_BMI.cpp
  BBMgr_Spare_Pool.cpp
  BBMgr_QualcommEFS_BBMark.cpp
  BBMgr_TI_Partition.cpp
  BBMgr_Skip_BBflag.cpp
  BBMgr_MODE5.cpp
  BBMgr_CMCS_Skip.cpp
  BBMgr_RBA_KRI.cpp
  BBMgr_XSR131_partitions.cpp
  BBMgr_Datalight_v3.cpp
  BBMgr_GBBM2_PIA_RFS121.cpp
  BBMgr_WINCE_BMT.cpp
  BBMgr_HiFFS_CarPoint.cpp
  BBMgr_Centrality.cpp
  BBMgr_Symbian.cpp
  BBMgr_GBBM2_PIA_ES.cpp
  BBMgr_Pantech_S4.cpp
  BBMgr_Skip_DPS.cpp
  BBMgr_7_Patition_Skip.cpp
  BBMgr_BH200_Broadcom.cpp
  BBMgr_Qualcomm6550.cpp
  BBMgr_Skip_Inventec.cpp
  BBMgr_Qualcomm6550EFS.cpp
  BBMgr_VoceraSkip_BBTable.cpp
  BBMgr_TI_Partition_FX3.cpp
  BBMgr_TIAndFFX.cpp
  BBMgr_Palm_MultiPartition.cpp
  BBMgr_Skip_RGB.cpp
  BBMgr_GBBM22_SMDImageFormat.cpp
  BBMgr_PENMAN3.cpp
  BBMgr_SB120.cpp
  BBMgr_Skip_MLC.cpp
  BBMgr_MTK.cpp
  BBMgr_FFX_Custom.cpp
  BBMgr_Skip_BBList.cpp
  BBMgr_FFX_with_SA.cpp
  BBMgr_NXP_TV520.cpp
  BBMgr_Marvell.cpp
  BBMgr_Oki_Data.cpp
  BBMgr_Skip_PrivateArea.cpp
  BBMgr_Monahans.cpp
  BBMgr_SAM_BSP_Custom.cpp
  BBMgr_JCH_Skip.cpp
  BBMgr_SAM_PocketMory.cpp
  BBMgr_GBBM22_AMAX.cpp
  BBMgr_Skip_ArtistaNet.cpp
  BBMgr_X-Loader_Skip.cpp
  BBMgr_QualcommMPF_21.cpp
  BBMgr_GenericMPF.cpp
  BBMgr_SMP_FixedStart.cpp
  BBMgr_PantechH9_Skip.cpp
  BBMgr_Skip_Partition_OMAP_boot.cpp
  BBMgr_CABS_EMP.cpp
  BBMgr_SAMSUNG_Skip.cpp
  BBMgr_JFFS2_Skip.cpp
  BBMgr_MB3000_MP_BT.cpp
  BBMgr_PAN_No_Map.cpp
  BBMgr_Skip_dm64xx.cpp
  BBMgr_NFC_ECC_Multiple_Partition.cpp
  BBMgr_Skip_Atmel_Hamming.cpp
  BBMgr_M30MPF.cpp
  BBMgr_GBBM2_RFS121_DWSwap.cpp
  BBMgr_Skip_MX31.cpp
  BBMgr_Skip_Danube.cpp
  BBMgr_InfinionMPF.cpp
  BBMgr_Bad_Block_Copy_Area.cpp
  BBMgr_Skip_MLC2.cpp
  BBMgr_Skip_MLC3.cpp
  BBMgr_ReadBack.cpp
  BBMgr_TI_XL_FFX3.cpp
  BBMgr_Datalight_v3_MVECC.cpp
  BBMgr_STM_XSR.cpp
  BBMgr_Skip_BBMark2.cpp
  BBMgr_GBBM3_FSR.cpp
  BBMgr_EMP_SDKR2A.cpp
  BBMgr_QualcommMPF_Monami.cpp
  BBMgr_MTK_WSP.cpp
  BBMgr_Skip_Partition_NO_OMAP_boot.cpp
  BBMgr_Magellan_Nav_Skip.cpp
  BBMgr_ICERA.cpp
  BBMgr_SkipMPF_MLC.cpp
  BBMgr_Skip_PNX5100.cpp
  BBMgr_MixedStyleMPF.cpp
  BBMgr_MTK_FDM45.cpp
  BBMgr_ORNAND_TrueFFS_MPF.cpp
  BBMgr_AtmelMPF.cpp
  BBMgr_NFC_GMPF_LinBBT.cpp
)

file(GLOB_RECURSE _lm_scheme_present CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set(LM_SCHEME_ORDER)
set(_lm_scheme_used)
foreach(_lm_name ${LM_SCHEME_FILE_ORDER})
  foreach(_lm_path ${_lm_scheme_present})
    get_filename_component(_lm_base ${_lm_path} NAME)
    if(_lm_base STREQUAL _lm_name)
      list(APPEND LM_SCHEME_ORDER ${_lm_path})
      list(APPEND _lm_scheme_used ${_lm_path})
    endif()
  endforeach()
endforeach()
foreach(_lm_path ${_lm_scheme_present})
  if(NOT _lm_path IN_LIST _lm_scheme_used)
    message(WARNING "schemes/${_lm_path} is not in the registration order of schemes/order.cmake; built after the listed schemes")
    list(APPEND LM_SCHEME_ORDER ${_lm_path})
  endif()
endforeach()
